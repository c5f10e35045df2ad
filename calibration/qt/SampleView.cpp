/*
 * Builds a calibration form from its family's control table and keeps it in step with a
 * CSampleEngine, which holds all the state. Each target gets its own group with an optional
 * reference box, a Calib button with a result box, and for reference targets a Ref button with a
 * result box. The targets are placed in section frames beside a Control group. After every user
 * action the engine is called, and then Refresh copies the engine's state back into the widgets.
 * Ready, Calib and Ref go through the engine's Begin, then Work on the CStepRunner's worker, then
 * End on the window thread. Clicking a reference box runs BeginEntry, a dialog, and then EndEntry.
 */
#include "calibration/qt/SampleView.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "app/TVK_RAZA2App.h"
#include "app/widgets/QtHelpers.h"
#include "calibration/qt/StepRunner.h"
#include "platform/Ui.h"

namespace {

using Op = CSampleEngine::Op;

// A function-local static, so the shared dialog exists before SetSampleEntryDialog is first
// called. It stays empty until one is installed, and while it is empty OnEntry uses BuiltInEntry.
SampleEntryDialog& EntryDialog() {
    static SampleEntryDialog dialog;
    return dialog;
}

// Kind 2 shows mA and kind 3 shows degC. Every other kind, including unknown ones, shows mV. This
// must pick the same unit as UnitOfKind for each kind.
const char* UnitText(int unitKind) { return unitKind == 2 ? "[mA]" : unitKind == 3 ? "[degC]" : "[mV]"; }

RefUnit UnitOfKind(int unitKind) {
    // This keeps the unit ParseReference checks against equal to the unit shown in the prompt and
    // beside the box.
    return unitKind == 2 ? RefUnit::MilliAmp : unitKind == 3 ? RefUnit::DegC : RefUnit::MilliVolt;
}

// The built-in entry: the range in the prompt; a value outside it is refused and asked again.
std::optional<std::string> BuiltInEntry(const SAMPLE_ENTRY& entry, QWidget* parent) {
    // Example: with min 0, max 5000 and unit kind 1, the prompt reads "Input range is", then "
    // 0-5000[mV]" on its next line.
    const QString prompt = QStringLiteral("Input range is\n  %1-%2%3")
                               .arg(entry.range.min)
                               .arg(entry.range.max)
                               .arg(UnitText(entry.range.unitKind));
    // The loop starts from the engine's text, and each retry starts from what was last typed, so a
    // refused value stays in the box for correction.
    QString text = Qs(entry.text);
    for (;;) {
        bool ok = false;
        text = QInputDialog::getText(parent, QStringLiteral("Parameter Input"), prompt, QLineEdit::Normal,
                                     text, &ok);
        // Cancel gives nullopt, so OnEntry leaves the engine's text as it was.
        if (!ok) return std::nullopt;
        // The value is cut to kRefTextMax characters, the same limit the reference edit box uses.
        const std::string value = text.left(kRefTextMax).toStdString();
        // An empty value is accepted without parsing, so clearing a reference always succeeds.
        if (value.empty() ||
            ParseReference(value, UnitOfKind(entry.range.unitKind), entry.range).error == RefError::None)
            return value;
        platform::Message("Out of range !!");
    }
}

// Grey, and any value outside the enum, falls through to the style after the switch.
QString Fill(SampleFill fill) {
    switch (fill) {
        case SampleFill::Yellow:
            return QStringLiteral("background-color: #FFFF00; color: black");
        case SampleFill::White:
            return QStringLiteral("background-color: #FFFFFF; color: black");
        case SampleFill::Grey:
            break;
    }
    return QStringLiteral("background-color: #DCDCDC; color: black");
}

QString Ink(SampleInk ink) {
    // Any ink other than Red or Black gets the grey text colour.
    return ink == SampleInk::Red     ? QStringLiteral("color: #FF0000")
           : ink == SampleInk::Black ? QStringLiteral("color: black")
                                     : QStringLiteral("color: #DCDCDC");
}

const char* SectionTitle(SampleSection s) {
    switch (s) {
        case SampleSection::Voltage:
            return "Voltage";
        case SampleSection::Current:
            return "Current";
        case SampleSection::Temperature:
            return "Temperature";
        case SampleSection::Other:
            return "Other";
    }
    // An empty title for a value outside the enum.
    return "";
}

// The dialog font, set explicitly so that the section titles' font does not pass to the controls.
QFont PlainFont() {
    QFont f = QApplication::font();
    // Setting the family and size again, even to the same values, marks them as set on this font.
    // A widget given this font then keeps them instead of taking them from its section box.
    f.setFamily(f.family());
    f.setPointSizeF(f.pointSizeF());
    f.setWeight(QFont::Normal);
    return f;
}

// Calib and Ref need no more than their words: three columns of targets and the side column fit 1280 pixels.
constexpr int kStepButtonWidth = 60;

// Read-only and never focused, so a result box takes no typing and no tab stop. Only Refresh
// writes its text.
QLineEdit* ResultBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedWidth(52);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

}  // namespace

// Replaces the dialog for every view. An empty function makes OnEntry fall back to BuiltInEntry.
void SetSampleEntryDialog(SampleEntryDialog dialog) { EntryDialog() = std::move(dialog); }

CSampleCalibView::CSampleCalibView(const SAMPLE_FAMILY& family, QWidget* parent)
    : QWidget(parent), engine_(family) {
    setObjectName(QString::fromLatin1(family.view));
    setWindowTitle(QStringLiteral("Initial Calibration"));
    // By default the titles use the view's own font. Families with sectionFont get the application
    // font at 14 pixels scaled by heightScale, clamped to at least 1 pixel, so a scale of 0.05
    // gives 1 rather than 0.
    QFont titleFont = font();
    if (family.sectionFont) {
        titleFont = QFont(Qs(theApp.fontName));
        titleFont.setPixelSize(std::max(1, int(14 * theApp.heightScale)));
        titleFont.setWeight(QFont::DemiBold);
    }
    auto* top = new QHBoxLayout(this);
    constexpr std::array kSections = {SampleSection::Voltage, SampleSection::Current,
                                      SampleSection::Temperature, SampleSection::Other};
    auto* side = new QVBoxLayout;
    for (SampleSection s : kSections) {
        // The Voltage columns from the third on stand in a frame of their own at the head of the side
        // column, so the form with its Control group fits a 1280-pixel window.
        std::map<bool, QGroupBox*> boxes;  // true: the frame beside
        // A column's layout goes into the frame of the first control that names it. Voltage
        // columns 0 and 1 always land in the main frame, and columns 2 and up in the frame beside
        // it.
        std::map<int, QVBoxLayout*> columns;
        // Controls that share an outer caption are gathered into one nested box, placed in the
        // column of the first such control.
        std::map<std::string, QVBoxLayout*> outers;
        for (const SAMPLE_CONTROL& c : family.controls) {
            if (c.section != s) continue;
            QGroupBox*& section = boxes[s == SampleSection::Voltage && c.column >= 2];
            if (section == nullptr) {
                section = new QGroupBox(SectionTitle(s), this);
                section->setFont(titleFont);
                // The layout is parented to the section, so section->layout() finds it below.
                new QHBoxLayout(section);
            }
            QVBoxLayout*& column = columns[c.column];
            if (column == nullptr) {
                column = new QVBoxLayout;
                static_cast<QHBoxLayout*>(section->layout())->addLayout(column);
            }
            QVBoxLayout* into = column;
            QWidget* host = section;
            if (c.outer != nullptr) {
                QVBoxLayout*& outer = outers[c.outer];
                if (outer == nullptr) {
                    auto* box = new QGroupBox(c.outer, section);
                    box->setFont(PlainFont());
                    outer = new QVBoxLayout(box);
                    column->addWidget(box);
                }
                into = outer;
                // Targets inside an outer box are parented to that box, not to the section.
                host = outer->parentWidget();
            }
            into->addWidget(BuildTarget(c, host));
        }
        // A trailing stretch packs each column's targets at its top.
        for (auto& [n, column] : columns) column->addStretch(1);
        // The map orders false before true. The main Voltage frame goes to the top row on the
        // left, while the side Voltage frame and every other section go to the side column in
        // section order.
        for (auto& [beside, section] : boxes) {
            if (s == SampleSection::Voltage && !beside) {
                auto* left = new QVBoxLayout;
                left->addWidget(section);
                left->addStretch(1);
                top->addLayout(left);
            } else {
                side->addWidget(section);
            }
        }
    }
    // Ready comes first in every calibration: its group heads the side column, in sight without scrolling.
    side->insertWidget(0, BuildControlGroup());
    side->addStretch(1);
    top->addLayout(side);
    top->addStretch(1);

    if (family.invalidLimit) {  // the five-cell form's popup: its items have no handler here
        setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is rebuilt on each request, and exec blocks until it closes. Its actions are
        // connected to nothing, so choosing one has no effect here.
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(this);
            menu.setObjectName(QStringLiteral("samplePopup"));
            for (const char* item :
                 {"Disp Bit condition", "Select switch parameter", "Execute switch parameter"})
                menu.addAction(item);
            menu.exec(mapToGlobal(at));
        });
    }
    // The runner is created after the widgets and has no tick. OnInitialUpdate and then Refresh
    // make the first paint show the engine's starting state.
    runner_ = new CStepRunner(this, nullptr);
    engine_.OnInitialUpdate();
    Refresh();
}

CSampleCalibView::~CSampleCalibView() {
    // If Qt deleted this child instead, ~QWidget would do it, and that runs after engine_ has
    // already been destroyed.
    delete runner_;  // joins a running step before the engine goes
}

QWidget* CSampleCalibView::BuildTarget(const SAMPLE_CONTROL& c, QWidget* parent) {
    // Refresh and OnEntry find the widgets through this entry, keyed by target number.
    TARGET_WIDGETS& w = targets_[c.target];
    w.group = new QGroupBox(QString::fromUtf8(c.caption), parent);
    w.group->setObjectName(QStringLiteral("group%1").arg(c.target));
    w.group->setFont(PlainFont());
    auto* row = new QHBoxLayout(w.group);
    row->setContentsMargins(6, 2, 6, 4);
    // Only reference controls get an edit box, a unit label and Ref. Otherwise edit stays nullptr,
    // and Refresh uses that to skip the Ref widgets.
    if (c.reference) {
        w.edit = new QLineEdit(w.group);
        w.edit->setObjectName(QStringLiteral("edit%1").arg(c.target));
        w.edit->setMaxLength(kRefTextMax);
        w.edit->setFixedWidth(72);
        // Even when read-only, a click still opens the entry dialog through the event filter.
        w.edit->setReadOnly(!engine_.Family().typedReference);
        w.edit->installEventFilter(this);
        const int t = c.target;
        // textEdited fires only on user typing, never on Refresh's setText, so Refresh does not
        // feed its own updates back into the engine.
        connect(w.edit, &QLineEdit::textEdited, this, [this, t](const QString& s) {
            engine_.SetText(t, s.toStdString());
            Refresh();
        });
        row->addWidget(w.edit);
        row->addWidget(new QLabel(UnitText(RangeOf(c.row, 0).unitKind), w.group));
    }
    row->addStretch(1);
    const int t = c.target;
    w.calib = new QPushButton(QStringLiteral("Calib"), w.group);
    w.calib->setObjectName(QStringLiteral("calib%1").arg(t));
    w.calib->setFixedWidth(kStepButtonWidth);
    connect(w.calib, &QPushButton::clicked, this, [this, t] { Start(Op::Calib, t); });
    row->addWidget(w.calib);
    row->addWidget(w.calibResult = ResultBox(w.group, QStringLiteral("calibResult%1").arg(t)));
    if (c.reference) {
        w.ref = new QPushButton(QStringLiteral("Ref"), w.group);
        w.ref->setObjectName(QStringLiteral("ref%1").arg(t));
        w.ref->setFixedWidth(kStepButtonWidth);
        connect(w.ref, &QPushButton::clicked, this, [this, t] { Start(Op::Ref, t); });
        row->addWidget(w.ref);
        row->addWidget(w.refResult = ResultBox(w.group, QStringLiteral("refResult%1").arg(t)));
    }
    return w.group;
}

// A three-row, two-column grid: Ready with the series label, Check Mode with the mode box, then
// Erase DF and Reset.
QWidget* CSampleCalibView::BuildControlGroup() {
    auto* box = new QGroupBox(QStringLiteral("Control"), this);
    auto* grid = new QGridLayout(box);
    auto button = [&](const char* text, const char* name) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(name);
        return b;
    };
    ready_ = button("Ready", "btnReady");
    mode_ = button("Check Mode", "btnCheckMode");
    erase_ = button("Erase DF", "btnEraseDF");
    reset_ = button("Reset", "btnReset");
    modeBox_ = ResultBox(box, QStringLiteral("modeBox"));
    modeBox_->setFixedWidth(90);
    series_ = new QLabel(box);
    series_->setObjectName(QStringLiteral("seriesLabel"));
    grid->addWidget(ready_, 0, 0);
    grid->addWidget(series_, 0, 1);
    grid->addWidget(mode_, 1, 0);
    grid->addWidget(modeBox_, 1, 1);
    grid->addWidget(erase_, 2, 0);
    grid->addWidget(reset_, 2, 1);
    // Ready is the only action in this group that runs as a step on the worker. Mode, Erase DF and
    // Reset call the engine directly on the window thread.
    connect(ready_, &QPushButton::clicked, this, [this] { Start(Op::Ready); });
    // Builds a slot that calls the given engine member and then Refresh.
    auto now = [this](void (CSampleEngine::*action)()) {
        return [this, action] {
            (engine_.*action)();
            Refresh();
        };
    };
    connect(mode_, &QPushButton::clicked, this, now(&CSampleEngine::OnBtnMode));
    connect(erase_, &QPushButton::clicked, this, now(&CSampleEngine::OnBtnEraseDF));
    connect(reset_, &QPushButton::clicked, this, now(&CSampleEngine::OnBtnReset));
    return box;
}

void CSampleCalibView::Refresh() {
    // While busy, every step and control button is disabled, whatever the engine's own enable
    // flags say.
    const bool busy = engine_.Busy();
    for (auto& [target, w] : targets_) {
        const SAMPLE_TARGET& s = engine_.Target(target);
        w.calib->setEnabled(s.calibEnabled && !busy);
        w.calibResult->setText(Qs(s.calib.text));
        w.calibResult->setStyleSheet(Ink(s.calib.ink));
        if (w.edit == nullptr) continue;
        w.ref->setEnabled(s.refEnabled && !busy);
        w.refResult->setText(Qs(s.ref.text));
        w.refResult->setStyleSheet(Ink(s.ref.ink));
        // setText is called only when the text differs, so the cursor is not moved while the user
        // is typing.
        if (w.edit->text() != Qs(s.text)) w.edit->setText(Qs(s.text));
        w.edit->setStyleSheet(Fill(s.fill));
    }
    const SAMPLE_STATE& st = engine_.State();
    ready_->setEnabled(!busy);
    mode_->setEnabled(!busy);
    erase_->setEnabled(st.eraseDf && !busy);
    reset_->setEnabled(st.reset && !busy);
    modeBox_->setText(Qs(st.mode));
    modeBox_->setStyleSheet(st.modeRed ? QStringLiteral("color: #FF0000") : QStringLiteral("color: black"));
    series_->setText(Qs(st.series));
}

void CSampleCalibView::OnEntry(int target) {
    // nullopt means the engine declines the entry: no dialog and no Refresh.
    const std::optional<SAMPLE_ENTRY> entry = engine_.BeginEntry(target);
    if (!entry) return;
    // The focus goes to the group box so that closing the dialog does not start the entry again.
    targets_[target].group->setFocus();
    const SampleEntryDialog& dialog = EntryDialog();
    // An installed dialog takes precedence over the built-in entry.
    const std::optional<std::string> text = dialog ? dialog(*entry, this) : BuiltInEntry(*entry, this);
    // Only accepted text reaches EndEntry, but Refresh runs after Cancel too.
    if (text) engine_.EndEntry(target, *text);
    Refresh();
}

void CSampleCalibView::Start(Op op, int target) {
    if (!engine_.Begin(op, target)) {
        // Refresh also runs on refusal, so whatever Begin changed is shown.
        Refresh();
        return;
    }
    // This Refresh runs before the worker starts, so the buttons are already disabled while Work
    // runs. End and the final Refresh run later on the window thread, from the runner's timer.
    Refresh();
    runner_->Start([this, op, target] { return engine_.Work(op, target); },
                   [this, op, target](int code) {
                       engine_.End(op, code, target);
                       Refresh();
                   });
}

void CSampleCalibView::WaitForStep() { runner_->Wait(); }

bool CSampleCalibView::CloseAllowed() {
    // A complete calibration closes without asking. Otherwise only Ok in the warning allows the
    // close.
    return !engine_.Incomplete() ||
           platform::Ask(kSampleCloseQuestion, platform::kAppCaption, platform::Buttons::OkCancel,
                         platform::Icon::Warning) == platform::Answer::Ok;
}

void CSampleCalibView::showEvent(QShowEvent* event) {
    // This runs on show, because the MDI frame that must refuse the close exists by then.
    runner_->GuardFrame([this] { return CloseAllowed(); });
    QWidget::showEvent(event);
}

bool CSampleCalibView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        for (auto& [target, w] : targets_)
            if (w.edit == watched) {
                const int t = target;
                // After the click has been handled: the dialog is modal.
                QTimer::singleShot(0, this, [this, t] { OnEntry(t); });
                break;
            }
    // The release is not consumed, so the edit box still handles the click itself.
    return QWidget::eventFilter(watched, event);
}

QWidget* CreateInitCalib90SampleView(QWidget* parent) { return new CInitCalib90SampleView(parent); }
QWidget* CreateInitCalibSampleView(QWidget* parent) { return new CInitCalibSampleView(parent); }
