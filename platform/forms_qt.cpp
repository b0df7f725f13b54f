// The form toolkit over Qt 6 Widgets.
//
// Design pixels are Qt's device-independent pixels: Qt scales them by the
// screen's scale factor, so a 96-dpi layout keeps its look on a high-DPI
// screen. Every control is a QWidget owned by its form's widget; the
// toolkit's objects keep a guarded pointer to it.
#include "platform/forms.h"

#include "platform/command.h"
#include "platform/forms_common.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QMimeData>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace forms {

struct TControl::Impl {
  QPointer<QWidget> Widget;
  TForm* Parent = nullptr;
  std::string Caption;  // of a label or a form
  // Of a control that holds others: the Tab key's order among them.
  std::vector<TWinControl*> TabList;
  // Of a form.
  TColor Color = clBtnFace;
  TFont Font;
};

namespace {

using common::ClassicFrameHeight;
using common::ClassicFrameWidth;
using common::Guarded;

// ---------------------------------------------------------------------------
// Metrics of the classic toolkit

// The designed face ("MS Sans Serif") averages 5 pixels a character at a
// character height of 11. Captions were fitted to their boxes at that width,
// so a wider fallback face is narrowed to it, or a three-line caption needs
// four lines and runs into the control below.
constexpr double ClassicAverageWidth = 5.0;
constexpr double ClassicCharHeight = 11.0;
// Narrowed no further than to half its width (in percent, as QFont::setStretch
// takes it): a face that would need more stays wide rather than unreadable.
constexpr int NarrowestStretch = 50;
constexpr int FullStretch = 100;

// The high byte marks one of the system colours of forms.h.
constexpr TColor SystemColorFlag = 0xFF000000u;

QString ToQt(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }
std::string FromQt(const QString& Text) { return Text.toStdString(); }

QColor ColorFor(TColor Color, QPalette::ColorRole SystemRole) {
  if (Color == clBtnFace) return QApplication::palette().color(QPalette::Button);
  if (Color == clWindowText) return QApplication::palette().color(QPalette::WindowText);
  if ((Color & SystemColorFlag) != 0) return QApplication::palette().color(SystemRole);
  return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

QFont FontFor(const TFont& Font) {
  QFont Result;
  QString Family = ToQt(Font.Name);
  const bool Missing = !QFontDatabase::hasFamily(Family);
  if (Missing) Family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  Result.setFamilies({Family});
  Result.setStyleHint(QFont::SansSerif);
  if (Font.Height < 0) {
    Result.setPixelSize(-Font.Height);
  } else if (Font.Height > 0) {
    // A cell height: take off the face's leading.
    Result.setPixelSize(Font.Height);
    const QFontMetricsF Metrics(Result);
    Result.setPixelSize(std::max(1, int(Font.Height * Font.Height / Metrics.height() + 0.5)));
  }
  if (Missing) {
    const double Wanted = ClassicAverageWidth * Result.pixelSize() / ClassicCharHeight;
    const double Average = QFontMetricsF(Result).averageCharWidth();
    if (Average > Wanted) Result.setStretch(std::max(NarrowestStretch, int(FullStretch * Wanted / Average)));
  }
  return Result;
}

QWidget* WidgetOf(const TControl* Control) {
  return Control == nullptr ? nullptr : static_cast<QWidget*>(Control->NativeHandle());
}

QWidget* WidgetOf(TComponent* Component) {
  return WidgetOf(dynamic_cast<TControl*>(Component));
}

std::unique_ptr<TControl::Impl> MakeImpl(QWidget* Widget, TForm* Parent) {
  auto Result = std::make_unique<TControl::Impl>();
  Result->Widget = Widget;
  Result->Parent = Parent;
  return Result;
}

void ApplyTabOrder(const std::vector<TWinControl*>& TabList) {
  for (std::size_t I = 1; I < TabList.size(); ++I)
    QWidget::setTabOrder(WidgetOf(TabList[I - 1]), WidgetOf(TabList[I]));
}

// ---------------------------------------------------------------------------
// Widgets

class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(QWidget* Parent) : QLabel(Parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Parent->installEventFilter(this);
  }

  bool AutoSize = true;
  TAlign Align = TAlign::alNone;
  TAlignment Alignment = TAlignment::taLeftJustify;
  QPointer<QWidget> FocusControl;
  // The box last given with SetBounds. Fitting starts from it each time, so
  // the order in which caption, word wrap and bounds are set does not matter.
  QRect Designed;

  // Fits the label to its text and its docking, as the classic label does.
  void Fit() {
    QRect Box = Designed;
    const QWidget* Parent = parentWidget();
    auto TextHeight = [&](int Width) { return wordWrap() ? heightForWidth(Width) : sizeHint().height(); };
    if (Align == TAlign::alBottom) {
      const int Height = AutoSize ? TextHeight(Parent->width()) : Box.height();
      Box = QRect(0, Parent->height() - Height, Parent->width(), Height);
    } else if (AutoSize) {
      if (!wordWrap()) Box.setWidth(sizeHint().width());
      Box.setHeight(TextHeight(Box.width()));
    }
    if (Box != geometry()) setGeometry(Box);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == parentWidget() && Event->type() == QEvent::Resize && Align != TAlign::alNone)
      Guarded([this] { Fit(); });
    return false;
  }
  void changeEvent(QEvent* Event) override {
    QLabel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) Guarded([this] { Fit(); });
  }
};

// Draws the sunken line of the classic bevel: shadow, then light below it.
class BevelWidget : public QWidget {
 public:
  explicit BevelWidget(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  TBevelShape Shape = TBevelShape::bsTopLine;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    const int Right = width() - 1;
    Painter.setPen(palette().color(QPalette::Dark));
    Painter.drawLine(0, 0, Right, 0);
    Painter.setPen(palette().color(QPalette::Light));
    Painter.drawLine(0, 1, Right, 1);
  }
};

// A push button that Return presses too while it has the focus, as the
// classic toolkit's buttons are pressed; Qt leaves Return to dialogs' default
// buttons.
class PushButtonWidget : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* Event) override {
    const bool Return = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (Return && Event->modifiers() == Qt::NoModifier) {
      if (!Event->isAutoRepeat()) click();  // clicked's handler is guarded
      return;
    }
    QPushButton::keyPressEvent(Event);
  }
};

// The local files among what is being dragged, as native full paths.
std::vector<std::string> DraggedFiles(const QMimeData* Data) {
  std::vector<std::string> Files;
  if (Data == nullptr || !Data->hasUrls()) return Files;
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile()) Files.push_back(FromQt(QDir::toNativeSeparators(Url.toLocalFile())));
  return Files;
}

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* Form) : Form_(Form) {}

 protected:
  // The control first in the Tab order starts with the keyboard focus, and
  // OnShow runs once the show has been handled.
  void showEvent(QShowEvent* Event) override {
    QWidget::showEvent(Event);
    if (!Event->spontaneous()) Guarded([this] { Shown(); });
  }

  void dragEnterEvent(QDragEnterEvent* Event) override {
    Guarded([&] {
      if (Form_->OnDropFiles && !DraggedFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
    });
  }

  // The drop is taken at once and handed on from the event loop, so that
  // what OnDropFiles shows (a message box) does not hold the dragging
  // program inside its drop.
  void dropEvent(QDropEvent* Event) override {
    Guarded([&] {
      std::vector<std::string> Files = DraggedFiles(Event->mimeData());
      if (!Form_->OnDropFiles || Files.empty()) return;
      Event->acceptProposedAction();
      QMetaObject::invokeMethod(
          this,
          [this, Files = std::move(Files)] {
            Guarded([&] {
              if (Form_->OnDropFiles) Form_->OnDropFiles(Form_, Files);
            });
          },
          Qt::QueuedConnection);
    });
  }

 private:
  void Shown() {
    QMetaObject::invokeMethod(
        this,
        [this] {
          Guarded([this] {
            if (Form_->OnShow) Form_->OnShow(Form_);
          });
        },
        Qt::QueuedConnection);
    if (focusWidget() != nullptr) return;
    for (TWinControl* Control : Form_->Native()->TabList) {
      QWidget* Widget = WidgetOf(Control);
      if (Widget->isEnabled() && Widget->isVisibleTo(this)) {
        Widget->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }

  TForm* Form_;
};

// Qt reads argv[0] for the program's window class: the executable's own
// name, whatever main was given.
std::string ProgramName() {
  std::error_code Error;
  const auto Path = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error || Path.filename().empty() ? std::string("plumlets") : Path.filename().string();
}

// Where no window can be shown, Qt aborts with a note about plugins; say
// what is missing instead.
bool DisplayAvailable() {
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  if (Platform != nullptr && *Platform != '\0') return true;
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* Value = std::getenv(Name);
    if (Value != nullptr && *Value != '\0') return true;
  }
  return false;
}

struct QtApplicationState {
  std::string Arg0;
  int Argc = 1;
  char* Argv[2] = {nullptr, nullptr};
  QApplication* Owned = nullptr;  // the one Initialize made, if it made one
};

// Kept for the whole process (never destroyed), so the Application object's
// own destruction at exit can still reach it.
QtApplicationState& AppState() {
  static auto* State = new QtApplicationState;
  return *State;
}

void EndQt() {
  delete AppState().Owned;
  AppState().Owned = nullptr;
}

// The file dialog's name filters. Qt takes the masks from the last
// parentheses and, with HideNameFilterDetails, shows what stands before
// them, so each name is shown as given. "*.*" matches every file in the
// classic toolkit, and so "*" here.
QStringList NameFilters(const std::string& Filter) {
  QStringList Result;
  for (const common::FilterEntry& Entry : common::ParseFilter(Filter)) {
    QStringList Masks;
    for (const std::string& Mask : Entry.Masks) Masks << (Mask == "*.*" ? QStringLiteral("*") : ToQt(Mask));
    Result << ToQt(Entry.Name) + QStringLiteral(" (") + Masks.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return Result;
}

// The 1-based place of the filter the user left chosen, or 0 when it is not
// found. With HideNameFilterDetails, selectedNameFilter() answers the name as
// shown (what stands before the masks' parentheses), not the filter as set.
int ChosenFilter(const QStringList& Filters, const QString& Selected) {
  for (int I = 0; I < Filters.size(); ++I) {
    const QString& Filter = Filters[I];
    if (Selected == Filter || Selected == Filter.left(Filter.lastIndexOf(QLatin1Char('('))).trimmed()) return I + 1;
  }
  return 0;
}

// The file dialogs open at this size, where the list's Size, Type and Date
// columns show whole beside a name column of Qt's default width.
constexpr int FileDialogWidth = 760;
constexpr int FileDialogHeight = 460;

// Qt sizes the detail list's columns once, narrower than a size such as
// "545 bytes" or a type such as "HTML document": fit them to what each
// folder lists.
void FitColumnsToContents(QFileDialog& Dialog) {
  auto* List = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* Model = List == nullptr ? nullptr : qobject_cast<QFileSystemModel*>(List->model());
  if (Model == nullptr) return;
  QObject::connect(Model, &QFileSystemModel::directoryLoaded, &Dialog, [List] {
    Guarded([List] {
      for (int Column = 1; Column < List->model()->columnCount(); ++Column) List->resizeColumnToContents(Column);
    });
  });
}

bool RunFileDialog(QWidget* Parent, bool Save, const std::string& Filter, int& FilterIndex,
                   std::string& FileName) {
  QFileDialog Dialog(Parent);
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.resize(FileDialogWidth, FileDialogHeight);
  FitColumnsToContents(Dialog);
  if (Save) {
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode(QFileDialog::ExistingFile);
  }
  const QStringList Filters = NameFilters(Filter);
  if (!Filters.isEmpty()) {
    Dialog.setOption(QFileDialog::HideNameFilterDetails);
    Dialog.setNameFilters(Filters);
    Dialog.selectNameFilter(Filters.value(std::clamp(FilterIndex, 1, int(Filters.size())) - 1));
  }
  if (!FileName.empty()) Dialog.selectFile(ToQt(FileName));
  if (Dialog.exec() != QDialog::Accepted) return false;
  const QStringList Chosen = Dialog.selectedFiles();
  if (Chosen.isEmpty() || Chosen.first().isEmpty()) return false;
  FileName = FromQt(QDir::toNativeSeparators(Chosen.first()));
  if (const int Chosen = ChosenFilter(Filters, Dialog.selectedNameFilter()); Chosen > 0) FilterIndex = Chosen;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TControl, TWinControl

TControl::TControl(TComponent* Owner, std::unique_ptr<Impl> Native)
    : TComponent(Owner), Impl_(std::move(Native)) {}

TControl::~TControl() {
  DestroyComponents();
  if (Impl_->Parent != nullptr) {
    auto& TabList = Impl_->Parent->Native()->TabList;
    TabList.erase(std::remove_if(TabList.begin(), TabList.end(),
                                 [this](TWinControl* Item) { return static_cast<TControl*>(Item) == this; }),
                  TabList.end());
  }
  delete Impl_->Widget.data();
}

TForm* TControl::Parent() const { return Impl_->Parent; }

// A form's bounds are its outer size for the classic frame; its client area
// is that less the classic frame, and the desktop adds whatever frame it
// draws around it.
void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  QWidget* Widget = Impl_->Widget;
  if (Widget->isWindow()) {
    Widget->move(Left, Top);
    Widget->resize(Width - ClassicFrameWidth, Height - ClassicFrameHeight);
    return;
  }
  Widget->setGeometry(Left, Top, Width, Height);
  if (auto* Label = dynamic_cast<LabelWidget*>(Widget)) {
    Label->Designed = QRect(Left, Top, Width, Height);
    Label->Fit();
  }
}
int TControl::Left() const { return Impl_->Widget->x(); }
int TControl::Top() const { return Impl_->Widget->y(); }
int TControl::Width() const {
  return Impl_->Widget->width() + (Impl_->Widget->isWindow() ? ClassicFrameWidth : 0);
}
int TControl::Height() const {
  return Impl_->Widget->height() + (Impl_->Widget->isWindow() ? ClassicFrameHeight : 0);
}

bool TControl::Enabled() const { return Impl_->Widget->isEnabled(); }
void TControl::SetEnabled(bool Enabled) { Impl_->Widget->setEnabled(Enabled); }

void* TControl::NativeHandle() const { return Impl_->Widget.data(); }

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& TabList = Parent()->Native()->TabList;
  const auto Found = std::find(TabList.begin(), TabList.end(), this);
  return Found == TabList.end() ? -1 : int(Found - TabList.begin());
}

void TWinControl::SetTabOrder(int TabOrder) {
  if (Parent() == nullptr) return;
  auto& TabList = Parent()->Native()->TabList;
  TabList.erase(std::remove(TabList.begin(), TabList.end(), this), TabList.end());
  const auto At = std::clamp(TabOrder, 0, int(TabList.size()));
  TabList.insert(TabList.begin() + At, this);
  ApplyTabOrder(TabList);
}

// ---------------------------------------------------------------------------
// TLabel

namespace {
LabelWidget* LabelOf(const TLabel* Label) { return static_cast<LabelWidget*>(Label->NativeHandle()); }
}  // namespace

TLabel::TLabel(TForm* Parent) : TControl(Parent, MakeImpl(new LabelWidget(WidgetOf(Parent)), Parent)) {
  LabelOf(this)->Fit();
}

const std::string& TLabel::Caption() const { return Native()->Caption; }
void TLabel::SetCaption(const std::string& Caption) {
  Native()->Caption = Caption;
  LabelWidget* Label = LabelOf(this);
  Label->setText(ToQt(Caption));
  if (Label->FocusControl) Label->FocusControl->setAccessibleName(ToQt(Caption));
  Label->Fit();
}

bool TLabel::AutoSize() const { return LabelOf(this)->AutoSize; }
void TLabel::SetAutoSize(bool AutoSize) {
  LabelOf(this)->AutoSize = AutoSize;
  LabelOf(this)->Fit();
}

bool TLabel::WordWrap() const { return LabelOf(this)->wordWrap(); }
void TLabel::SetWordWrap(bool WordWrap) {
  LabelOf(this)->setWordWrap(WordWrap);
  LabelOf(this)->Fit();
}

TAlign TLabel::Align() const { return LabelOf(this)->Align; }
void TLabel::SetAlign(TAlign Align) {
  LabelOf(this)->Align = Align;
  LabelOf(this)->Fit();
}

TAlignment TLabel::Alignment() const { return LabelOf(this)->Alignment; }
void TLabel::SetAlignment(TAlignment Alignment) {
  LabelWidget* Label = LabelOf(this);
  Label->Alignment = Alignment;
  Label->setAlignment((Alignment == TAlignment::taCenter ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
}

void TLabel::SetFocusControl(TWinControl* Control) {
  LabelWidget* Label = LabelOf(this);
  Label->FocusControl = WidgetOf(Control);
  Label->setBuddy(Label->FocusControl);
  if (Label->FocusControl) Label->FocusControl->setAccessibleName(ToQt(Native()->Caption));
}

// ---------------------------------------------------------------------------
// TEdit, TButton, TSpeedButton, TBevel

TEdit::TEdit(TForm* Parent) : TWinControl(Parent, MakeImpl(new QLineEdit(WidgetOf(Parent)), Parent)) {
  Parent->Native()->TabList.push_back(this);
  ApplyTabOrder(Parent->Native()->TabList);
}

std::string TEdit::Text() const { return FromQt(static_cast<QLineEdit*>(NativeHandle())->text()); }
void TEdit::SetText(const std::string& Text) { static_cast<QLineEdit*>(NativeHandle())->setText(ToQt(Text)); }

void common::ShowCaption(TControl& Button, const std::string& Caption) {
  static_cast<QAbstractButton*>(Button.NativeHandle())->setText(ToQt(Caption));
}

TButton::TButton(TForm* Parent) : TWinControl(Parent, MakeImpl(new PushButtonWidget(WidgetOf(Parent)), Parent)) {
  Parent->Native()->TabList.push_back(this);
  ApplyTabOrder(Parent->Native()->TabList);
  auto* Button = static_cast<QPushButton*>(NativeHandle());
  Button->setAutoDefault(false);
  QObject::connect(Button, &QPushButton::clicked, Button, [this] { Guarded([this] { Click(); }); });
}

TSpeedButton::TSpeedButton(TForm* Parent) : TControl(Parent, MakeImpl(new QToolButton(WidgetOf(Parent)), Parent)) {
  auto* Button = static_cast<QToolButton*>(NativeHandle());
  Button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(Button, &QToolButton::clicked, Button, [this] { Guarded([this] { Click(); }); });
}

void common::ApplyShortCut(TSpeedButton& Button) {
  auto* Widget = static_cast<QToolButton*>(Button.NativeHandle());
  // Qt's letter keys are the upper-case letters' codes.
  const char Key = Button.ShortCutKey();
  Widget->setShortcut(Key == 0 ? QKeySequence() : QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Key))));
}

TBevel::TBevel(TForm* Parent) : TControl(Parent, MakeImpl(new BevelWidget(WidgetOf(Parent)), Parent)) {}

TBevelShape TBevel::Shape() const { return static_cast<BevelWidget*>(NativeHandle())->Shape; }
void TBevel::SetShape(TBevelShape Shape) {
  auto* Bevel = static_cast<BevelWidget*>(NativeHandle());
  Bevel->Shape = Shape;
  Bevel->update();
}

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* Owner) : TWinControl(Owner, MakeImpl(nullptr, nullptr)) {
  Native()->Widget = new FormWidget(this);
  SetColor(clBtnFace);
  SetFont(TFont{});
}

TForm::~TForm() {
  if (Application != nullptr && Application->MainForm_ == this) Application->MainForm_ = nullptr;
}

const std::string& TForm::Caption() const { return Native()->Caption; }
void TForm::SetCaption(const std::string& Caption) {
  Native()->Caption = Caption;
  Native()->Widget->setWindowTitle(ToQt(Caption));
}

TColor TForm::Color() const { return Native()->Color; }
void TForm::SetColor(TColor Color) {
  Native()->Color = Color;
  QWidget* Widget = Native()->Widget;
  QPalette Palette = Widget->palette();
  Palette.setColor(QPalette::Window, ColorFor(Color, QPalette::Button));
  Widget->setPalette(Palette);
  Widget->setAutoFillBackground(true);
}

const TFont& TForm::Font() const { return Native()->Font; }
void TForm::SetFont(const TFont& Font) {
  Native()->Font = Font;
  QWidget* Widget = Native()->Widget;
  QPalette Palette = Widget->palette();
  Palette.setColor(QPalette::WindowText, ColorFor(Font.Color, QPalette::WindowText));
  Widget->setPalette(Palette);
  Widget->setFont(FontFor(Font));
}

int TForm::ClientWidth() const { return Native()->Widget->width(); }
int TForm::ClientHeight() const { return Native()->Widget->height(); }

void TForm::SetConstraints(const TSizeConstraints& Constraints) {
  Constraints_ = Constraints;
  Native()->Widget->setMinimumSize(std::max(0, Constraints.MinWidth - ClassicFrameWidth),
                                   std::max(0, Constraints.MinHeight - ClassicFrameHeight));
}

void TForm::Show() {
  QWidget* Widget = Native()->Widget;
  Widget->setAcceptDrops(bool(OnDropFiles));
  Widget->show();
  Widget->activateWindow();
}

void TForm::Close() { Native()->Widget->close(); }

// ---------------------------------------------------------------------------
// Dialogs, message box, busy cursor

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return RunFileDialog(WidgetOf(Owner()), false, Filter_, FilterIndex_, FileName_); }
bool TSaveDialog::Execute() { return RunFileDialog(WidgetOf(Owner()), true, Filter_, FilterIndex_, FileName_); }

void MessageDlg(const std::string& Text, TMsgDlgType Type) {
  const QMessageBox::Icon Icon = Type == TMsgDlgType::mtError     ? QMessageBox::Critical
                                 : Type == TMsgDlgType::mtWarning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
  QWidget* Parent = QApplication::activeWindow();
  if (Parent == nullptr && Application->MainForm() != nullptr) Parent = WidgetOf(Application->MainForm());
  QMessageBox Box(Icon, ToQt(Application->Title()), ToQt(Text), QMessageBox::Ok, Parent);
  Box.exec();
}

TBusyCursor::TBusyCursor() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // The window gets no event loop until the work is done: send the cursor now.
  QGuiApplication::sync();
}

TBusyCursor::~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // Forms go while Qt is still there. A QApplication that Run did not end
  // is left to the end of the process: this runs among the static
  // destructors, after Qt's own, and deleting it here would crash.
  DestroyComponents();
}

std::string StartStatusText(TStartStatus Status) {
  switch (Status) {
    case TStartStatus::Started:
      return "";
    case TStartStatus::NoDisplay:
      return "There is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
             "On a machine without a display, start the program under xvfb-run.";
    case TStartStatus::NoApplicationWindow:
      break;
  }
  return "The window system refused to start the program.";
}

std::string ExpandFileName(const std::string& Path) {
  if (Path.empty()) return Path;
  std::error_code Error;
  const std::filesystem::path Full = std::filesystem::absolute(Path, Error);
  return Error ? Path : Full.lexically_normal().string();
}

TStartStatus TApplication::Initialize(int Argc, char** Argv) {
  if (Argv != nullptr) common::SetArguments(platform::CommandArguments(Argc, Argv));
  if (QCoreApplication::instance() != nullptr) return TStartStatus::Started;
  if (!DisplayAvailable()) return TStartStatus::NoDisplay;
  QtApplicationState& State = AppState();
  State.Arg0 = ProgramName();
  State.Argv[0] = State.Arg0.data();
  State.Owned = new QApplication(State.Argc, State.Argv);
  if (!Title_.empty()) QCoreApplication::setApplicationName(ToQt(Title_));
  QGuiApplication::setDesktopFileName(ToQt(State.Arg0));
  return TStartStatus::Started;
}

void TApplication::SetTitle(const std::string& Title) {
  Title_ = Title;
  // The application name becomes the window class the desktop groups by.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::setApplicationName(ToQt(Title));
}

void TApplication::ProcessMessages() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void TApplication::Run() {
  if (MainForm_ == nullptr || QCoreApplication::instance() == nullptr) return;
  MainForm_->Show();
  QApplication::exec();
  // The program ends here: the forms go, then Qt, before static destruction.
  DestroyComponents();
  EndQt();
}

}  // namespace forms
