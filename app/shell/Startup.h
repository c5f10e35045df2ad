#pragma once
// Start-up and exit of the tool around the main window's event loop. The process objects
// (CreateProcessObjects) and the user-interface door exist before InitInstance.

class CMainFrame;

// Reads the start options, creates the main frame, loads SBS_STD.bin, scans the definitions, chooses the
// first configuration and opens the windows that section FRAME asks for. 0 ends the program (no window
// is left): SBS_STD.bin missing or invalid, or the first configuration could not parse it again.
int InitInstance();
// Frees what InitInstance built and the optional libraries; the main frame is destroyed. Keeps no window
// state of the run (the tool stores none).
int ExitInstance();
// The main frame between InitInstance and ExitInstance, else null.
CMainFrame* MainFrame();
