#pragma once
// Target configuration selection: which SBS and memory definition pair is current, chosen by hand (Target
// Select), remembered in the options (CONFIG_SPECIFIC), recognised from the gauge's version block at start
// (AUTO_CONFIG_LOAD) or checked against it ("Read from FGIC"); loading the pair into the definition store,
// the configuration password, and switching the application over to the new configuration.
//
// Uses the process-wide objects theApp, Serial, Flash and XmlFile, and the shell through ShellHooks().
// Runs on the interface thread. Functions return 1 for success and 0 for failure; every failure has been
// shown to the user when they return.
//
// A switch-over closes the open documents before the store is touched, so a user who keeps a document
// open (the calibration close guard) leaves the current configuration exactly as it was. A load by Select
// or "Read from FGIC" that then fails puts the previous configuration back (its pair parsed again), so the
// store, the current record and the file names never disagree.
#include <string>

#include "app/config/ConfigRules.h"
#include "app/config/ShellHooks.h"

// Reads the version block of the gauge: takes the link, opens the port, offers to leave the boot firmware,
// block-reads 0xF0, closes the port. Shows the failure messages; 1 with info filled, or 0.
int GetVersionInfo(ST_VERSION_INFO& info);

int GetNowDest();        // DEST_NAME of the current record
int GetSpecifiedDest();  // DEST_NAME of the selected memory record (DEST_OTHER when none is selected)

// The SBS definition file for memory record memIndex / user CSV memory record csvIndex; 1 when found.
int GetSbsFileName(int memIndex, std::string& sbsFileName);
int GetSbsFileName_CSV(int csvIndex, std::string& sbsFileName);

// ---- Destination rule and password ----
// Whether the record may be loaded by hand or from the remembered configuration. The rule is kept here,
// in one place; in this build every record is accepted.
int DestinationRuleAccepts(const ST_INFO& record);
// Asks the configuration password of the selected memory record when its Pass is not empty and its
// destination was not accepted yet in this run. 1 accepted; 0 after the message and the clear-out.
int CheckPassword();

// ---- Loads ----
// The selected memory .bin record with its SBS definition. The caller has cleared the store and parsed
// SBS_STD.bin again. Outside start-up a success switches over.
int ReadXmlFile(int atStartup);
// The selected user CSV record with its SBS CSV definition. Outside start-up a success switches over.
int ReadCsvFile(int atStartup);
// A named pair of configuration/sbs and configuration/memory (paths in theApp.sbsPath, memoryPath), with
// the password of the selected memory record when askPassword is 1. The caller makes the record current.
// When a file fails and other definitions are listed, Target Select is offered once more; what the user
// chooses there is loaded and made current (without switching over) and the result is that load's.
int ReadSpecificXmlFile(const std::string& sbsFileName, const std::string& memoryFileName, int askPassword);

// ---- The ways of choosing ----
int LoadRememberedConfig();  // CONFIG_SPECIFIC at start
int AutoRecognizeConfig();   // AUTO_CONFIG_LOAD at start
// Runs Target Select; refuses with kNoMemoryConfig when both memory lists are empty. TRUE when confirmed.
int wrapper_XmlSelect(int unused = 0);
void OnXmlSelect();    // menu Configuration > Select (command 32782)
void OnReadVersion();  // "Read from FGIC" (command 32875)

enum FIRST_CONFIG_RESULT {
    FIRST_CONFIG_FAILED = 0,  // no configuration; the program goes on without the FRAME windows
    FIRST_CONFIG_LOADED = 1,
    FIRST_CONFIG_FATAL = 2,  // SBS_STD.bin could not be parsed again (its message was shown): end the program
};
// Manual selection at start.
FIRST_CONFIG_RESULT SelectConfigAtStartup();
// The first configuration of start-up: automatic recognition unless AUTO_CONFIG_LOAD starts with '0',
// else the remembered configuration unless CONFIG_SPECIFIC starts with '0' (or is empty), else manual.
// A failure leaves the store with the standard definition alone, as before.
FIRST_CONFIG_RESULT FirstConfiguration();

// ---- Effects ----
// After a successful load outside start-up: Window menu, toolbar, status pane, close all documents, open
// the first enabled function.
void SwitchOver();
// After a refused password or destination: close all documents, clear the store's tables, the current
// record and both file names; destination 17, its common command codes, enabled functions, menu, toolbar
// and status pane.
void ClearOut();

// ---- Target Select ----
// Applies the dialog's OK: memRow / csvRow the selected row of each list (-1 none). Sets the selection
// fields; with alwaysSelect writes CONFIG_SPECIFIC. 1 when a row was selected, else 0 (counts as Cancel).
int ApplyTargetSelection(int memRow, int csvRow, bool alwaysSelect);
