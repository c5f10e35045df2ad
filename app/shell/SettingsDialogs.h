#pragma once
// The dialogs of the Setting and Help menus: bit colours, grid row height, mail settings, the current
// configuration and the About box.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <array>
#include <string>

#include "app/shell/DialogLogic.h"

// A grid of the tool's look: fixed rows drawn as white bold text on dark grey, read-only cells.
QTableWidget* CreateGrid(int rows, int cols, QWidget* parent);
void SetGridHeaderCell(QTableWidget* grid, int row, int col, const QString& text, const QFont& font);
void SetGridCell(QTableWidget* grid, int row, int col, const QString& text, const QFont& font,
                 const QColor& textColor = Qt::black, bool readOnly = true);
// Sizes the grid window to its rows and columns.
void FitGridToContents(QTableWidget* grid);

// Colours of the bit cells (caption "Color Setting"). OK writes the chosen colours into colors and, with
// "Save to ini file." ticked, into section BIT_COLOR of TVK_RAZA2.ini.
class CColorSetting : public QDialog {
    Q_OBJECT
  public:
    CColorSetting(ST_COLOR_PARAM& colors, QWidget* parent = nullptr);
    void OnOK();

  private:
    void Repaint();
    ST_COLOR_PARAM& colors_;
    std::array<QLabel*, 4> labels_{};
    std::array<QComboBox*, 4> combos_{};
    QCheckBox* save_;
};

// Grid row height ratio (caption "Grid height setting") with a sample grid. The spin buttons change
// theApp.fontRatio at once; OK accepts only a ratio from 0.1 to 5.0 and writes it as "%3.1f".
class CGridFontSettingDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CGridFontSettingDlg(QWidget* parent = nullptr);
    void OnSpin(bool up);
    void OnOK();

  private:
    void BuildSampleGrid();
    QTableWidget* grid_;
    QLineEdit* ratio_;
    QCheckBox* save_;
};

// Mail settings (caption "Mail information"), created once at start when the mail library is present.
class CMailSettingDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CMailSettingDlg(const std::string& appFolder, QWidget* parent = nullptr);
    // Copies the path of MailCtrl.ini (at most 259 characters and the zero) into out; 1.
    int GetIniName(char* out) const;
    const std::string& IniPath() const { return iniPath_; }
    void OnOK();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Load();
    std::string iniPath_;
    QLineEdit* address_;
    QLineEdit* password_;
    QLineEdit* subject_;
    QTableWidget* recipients_;
};

// The current configuration (caption "Current configuration information").
class CInfoDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CInfoDlg(QWidget* parent = nullptr);
};

// About box (caption "Information of TVK_RAZA2").
class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
