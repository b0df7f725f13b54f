// The window driven through its real Qt widgets on Qt's offscreen platform:
// clicks and keys go to the widgets, and the file dialogs and message boxes
// are answered inside their own modal loops.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "convert/htm2txt.h"
#include "tests/window_scenarios.h"
#include "tests/zip_writer.h"
#include "platform/files_seams.h"
#include "platform/forms.h"
#include "ui/Unit1.h"

namespace {

QWidget* WidgetOf(const forms::TControl* Control) { return static_cast<QWidget*>(Control->NativeHandle()); }

// ---------------------------------------------------------------------------
// Answering modal dialogs

// Answers the modal windows the form opens, one step each, in order. A modal
// window beyond the steps is counted and closed, and so is one that a step
// left open, so a wrong turn fails the test instead of hanging it.
class ModalScript {
 public:
  using Step = std::function<void(QWidget* Modal)>;

  explicit ModalScript(std::vector<Step> Steps) : Steps_(std::move(Steps)) {
    QObject::connect(&Timer_, &QTimer::timeout, [this] { Poll(); });
    Timer_.start(10);
  }

  std::size_t Answered() const { return Next_; }
  int Unexpected() const { return Unexpected_; }
  bool Done() const { return Next_ == Steps_.size(); }

 private:
  void Poll() {
    QWidget* Modal = QApplication::activeModalWidget();
    if (Modal == nullptr || !Modal->isVisible()) return;
    if (Modal == Last_) {
      if (Since_.elapsed() > 5000) Modal->close();  // the step did not close it
      return;
    }
    Last_ = Modal;
    Since_.start();
    if (Next_ < Steps_.size()) {
      Steps_[Next_++](Modal);
    } else {
      ++Unexpected_;
      Modal->close();
    }
  }

  std::vector<Step> Steps_;
  std::size_t Next_ = 0;
  int Unexpected_ = 0;
  QPointer<QWidget> Last_;
  QElapsedTimer Since_;
  QTimer Timer_;
};

// What a file dialog showed when it came up.
struct SeenDialog {
  bool Save = false;
  bool ConfirmsOverwrite = true;
  QString Folder;
  QString NameBox;
  QStringList FilterNames;
  QString ChosenFilter;
};

QFileDialog* AsFileDialog(QWidget* Modal) {
  auto* Dialog = qobject_cast<QFileDialog*>(Modal);
  EXPECT_NE(Dialog, nullptr) << "expected a file dialog, got " << Modal->metaObject()->className();
  return Dialog;
}

void Record(QFileDialog* Dialog, SeenDialog* Seen) {
  if (Seen == nullptr) return;
  Seen->Save = Dialog->acceptMode() == QFileDialog::AcceptSave;
  Seen->ConfirmsOverwrite = !Dialog->testOption(QFileDialog::DontConfirmOverwrite);
  Seen->Folder = Dialog->directory().canonicalPath();
  if (auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit")) Seen->NameBox = Name->text();
  if (auto* Types = Dialog->findChild<QComboBox*>("fileTypeCombo")) {
    for (int I = 0; I < Types->count(); ++I) Seen->FilterNames << Types->itemText(I);
    Seen->ChosenFilter = Types->currentText();
  }
}

// Waits until the dialog has listed its folder. Until then it may still
// select the proposed file in the list, which rewrites the file name box,
// as it would under a user who typed too early.
void Settle(QFileDialog* Dialog) {
  auto* View = Dialog->findChild<QListView*>("listView");
  if (View == nullptr || Dialog->directory().isEmpty()) return;
  (void)QTest::qWaitFor([View] { return View->model()->rowCount(View->rootIndex()) > 0; }, 2000);
  QTest::qWait(50);
}

// Types Path into the dialog's file name box (or keeps what it proposes when
// Path is empty) and presses Enter, as a user would.
ModalScript::Step AcceptFile(const std::string& Path, SeenDialog* Seen = nullptr) {
  return [Path, Seen](QWidget* Modal) {
    QFileDialog* Dialog = AsFileDialog(Modal);
    if (Dialog == nullptr) return;
    Record(Dialog, Seen);
    auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(Name, nullptr);
    Settle(Dialog);
    if (!Path.empty()) Name->setText(QString::fromStdString(Path));
    QTest::keyClick(Name, Qt::Key_Return);
  };
}

// Chooses the file type at Index (from 0) with the keyboard, as a user does:
// Tab from the name box to the type box, then the arrow keys; then presses
// Return there. NameAfter gets the name box as the type left it.
ModalScript::Step ChooseTypeAndAccept(int Index, SeenDialog* Seen, QString* NameAfter) {
  return [=](QWidget* Modal) {
    QFileDialog* Dialog = AsFileDialog(Modal);
    if (Dialog == nullptr) return;
    Record(Dialog, Seen);
    auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* Types = Dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(Name != nullptr && Types != nullptr);
    Settle(Dialog);
    Name->setFocus();
    QTest::keyClick(Name, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Types) << "Tab from the name box did not reach the type box";
    for (int Presses = 0; Types->currentIndex() != Index && Presses < Types->count(); ++Presses)
      QTest::keyClick(Types, Types->currentIndex() < Index ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(Types->currentIndex(), Index);
    *NameAfter = Name->text();
    QTest::keyClick(Types, Qt::Key_Return);
  };
}

ModalScript::Step Cancel(SeenDialog* Seen = nullptr) {
  return [Seen](QWidget* Modal) {
    if (QFileDialog* Dialog = AsFileDialog(Modal)) Record(Dialog, Seen);
    QTest::keyClick(Modal, Qt::Key_Escape);
  };
}

// The Size, Type and Date columns of a file dialog's detail list that are
// narrower than what they list (or that the list cannot show without
// scrolling sideways); then cancels.
ModalScript::Step CutColumns(QStringList* Cut) {
  return [Cut](QWidget* Modal) {
    QFileDialog* Dialog = AsFileDialog(Modal);
    if (Dialog == nullptr) return;
    Settle(Dialog);
    auto* List = Dialog->findChild<QTreeView*>("treeView");
    if (List == nullptr || !List->isVisible()) {
      *Cut << "no detail list";
    } else {
      const int Columns = List->model()->columnCount();
      auto Fits = [&](int Column) {
        return List->header()->sectionSize(Column) >= static_cast<QAbstractItemView*>(List)->sizeHintForColumn(Column);
      };
      (void)QTest::qWaitFor([&] { return Fits(1) && Fits(2); }, 2000);
      int Width = 0;
      for (int Column = 0; Column < Columns; ++Column) {
        Width += List->header()->sectionSize(Column);
        if (Column > 0 && !Fits(Column)) *Cut << List->model()->headerData(Column, Qt::Horizontal).toString();
      }
      if (Width > List->viewport()->width()) *Cut << "wider than the list";
    }
    QTest::keyClick(Modal, Qt::Key_Escape);
  };
}

struct SeenMessage {
  std::string Title;
  std::string Text;
  bool BusyCursor = true;
  bool OverTheWindow = false;  // the main window was on the screen under it
};

ModalScript::Step ReadMessage(SeenMessage* Seen) {
  return [Seen](QWidget* Modal) {
    auto* Box = qobject_cast<QMessageBox*>(Modal);
    ASSERT_NE(Box, nullptr) << "expected a message box, got " << Modal->metaObject()->className();
    Seen->Title = Box->windowTitle().toStdString();
    Seen->Text = Box->text().toStdString();
    Seen->BusyCursor = QGuiApplication::overrideCursor() != nullptr;
    Seen->OverTheWindow = mainform != nullptr && WidgetOf(mainform)->isVisible();
    Box->button(QMessageBox::Ok)->click();
  };
}

// Clicks Button on the window with the given answers to its modal windows,
// then waits until they have all been used.
void ClickAnswering(forms::TControl* Button, std::vector<ModalScript::Step> Steps, int* Unexpected = nullptr) {
  ModalScript Script(std::move(Steps));
  QTest::mouseClick(WidgetOf(Button), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Script.Done(); }, 3000))
      << "only " << Script.Answered() << " modal windows came up";
  QTest::qWait(50);  // room for a modal window that should not come
  EXPECT_EQ(Script.Unexpected(), 0) << "a modal window came up that should not have";
  if (Unexpected != nullptr) *Unexpected = Script.Unexpected();
}

// ---------------------------------------------------------------------------
// Files

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteAll(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

bool Exists(const std::string& Path) { return QFileInfo::exists(QString::fromStdString(Path)); }

// The worked example page and the text it gives.
const std::string ExamplePage =
    "<html><head><title>My Page</title>\r\n"
    "<meta name=\"description\" content=\"A test\">\r\n"
    "</head><body><p>Hello &amp; welcome,\r\n"
    "  dear   reader</p><img alt=\"Logo\"><br>Fine &copy; &nbsp;&nbsp;bye\r\n"
    "</body></html>";
const std::string ExampleText =
    "Title: My Page\r\n\r\nContent:\r\n"
    "\r\nDescription: A test\r\n"
    "\r\nHello & welcome, dear reader"
    "\r\nImage: Logo\r\n"
    "\r\nFine \xA9   bye";

// ---------------------------------------------------------------------------
// The fixture: a fresh mainform, shown, and a folder of its own.

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    Open();
    Page = Path("page.htm");
    WriteAll(Page, ExamplePage);
  }

  void TearDown() override {
    delete mainform;
    mainform = nullptr;
    platform::FailNthReadForTesting(0);
  }

  void Open() {
    delete mainform;
    forms::Application->CreateForm(mainform);
    mainform->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(mainform)));
  }

  std::string Path(const char* Name) const { return QDir(Folder.path()).canonicalPath().toStdString() + "/" + Name; }

  void Browse(const std::string& File) { ClickAnswering(mainform->SpeedButton1, {AcceptFile(File)}); }

  void EmptyEditByHand() {
    QWidget* Edit = WidgetOf(mainform->Edit1);
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Backspace);
    ASSERT_EQ(mainform->Edit1->Text(), "");
  }

  QTemporaryDir Folder;
  std::string Page;
};

// ---------------------------------------------------------------------------
// Start state and layout

TEST_F(WindowTest, StartsAsDesigned) {
  EXPECT_EQ(mainform->Caption(), windowcases::Caption);
  EXPECT_EQ(WidgetOf(mainform)->windowTitle().toStdString(), windowcases::Caption);
  EXPECT_EQ(mainform->Left(), 192);
  EXPECT_EQ(mainform->Top(), 107);
  EXPECT_EQ(mainform->Width(), 448);
  EXPECT_EQ(mainform->Height(), 314);
  EXPECT_EQ(mainform->ClientWidth(), windowcases::ClientWidth);
  EXPECT_EQ(mainform->ClientHeight(), windowcases::ClientHeight);
  EXPECT_EQ(mainform->Color(), forms::clBtnFace);
  EXPECT_EQ(mainform->Font().Name, windowcases::FontName);
  EXPECT_EQ(mainform->Font().Height, windowcases::FontHeight);

  EXPECT_EQ(mainform->Edit1->Text(), "");
  EXPECT_FALSE(mainform->Button1->Enabled());
  EXPECT_TRUE(mainform->SpeedButton1->Enabled());
  EXPECT_EQ(mainform->Edit1->TabOrder(), 0);
  EXPECT_EQ(mainform->Button1->TabOrder(), 1);
  EXPECT_TRUE(QTest::qWaitFor([] { return WidgetOf(mainform)->focusWidget() == WidgetOf(mainform->Edit1); }, 1000));
  EXPECT_EQ(WidgetOf(mainform->SpeedButton1)->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(WidgetOf(mainform->Edit1)->accessibleName().toStdString(), "Source file:");

  EXPECT_EQ(mainform->OpenDialog1->Filter(),
            "Web-Pages (*.htm;*.html)|*.htm;*.html|E-books (*.epub)|*.epub|"
            "Documents (*.doc;*.docx;*.odt)|*.doc;*.docx;*.odt|Spreadsheets (*.xls;*.xlsx;*.ods)|*.xls;*.xlsx;*.ods|"
            "PDF documents (*.pdf)|*.pdf|"
            "All Files (*.*)|*.*");
  EXPECT_EQ(mainform->OpenDialog1->FilterIndex(), 1);
  EXPECT_EQ(mainform->SaveDialog1->Filter(),
            "Text as on the page (*.*)|*.*|Text for reading, UTF-8 (*.*)|*.*|Article for reading, UTF-8 (*.*)|*.*");
  EXPECT_EQ(mainform->SaveDialog1->FilterIndex(), 1);
  EXPECT_EQ(mainform->SaveDialog1->FileName(), "");

  // Auto-size labels keep their place and width (or fit their text's width
  // when they do not wrap); their height follows the text.
  struct Row {
    const forms::TControl* Control;
    const char* Name;
    int Left, Top, Width, Height;
    bool AutoWidth, AutoHeight;
    std::string Caption;
  };
  const Row Rows[] = {
      {mainform->Label1, "Label1", 8, 8, 425, 41, false, true,
       "Plumlets by Norvane allows converting large files to small text files. When trying to open large "
       "file, for example .htm page on your PDA it is not handy to work with this file, unnecessary "
       "structures and pictures slows you work much."},
      {mainform->Label2, "Label2", 8, 56, 425, 26, false, true,
       "Plumlets makes a little and easy editable text file from other heavily -formatted files."},
      {mainform->Label3, "Label3", 16, 96, 53, 13, true, true, "Source file:"},
      {mainform->SpeedButton1, "SpeedButton1", 408, 112, 23, 22, false, false, windowcases::BrowseButton},
      {mainform->Label5, "Label5", 0, 274, 440, 13, false, true, mainform->Label5->Caption()},
      {mainform->Bevel1, "Bevel1", 8, 192, 425, 17, false, false, ""},
      {mainform->Label6, "Label6", 7, 200, 426, 57, false, false,
       "If you think that application like this should support some other document formats, for example "
       ".doc or .xls or .pdf, then please, let us know, we'd be glad to implement new features. "},
      {mainform->Edit1, "Edit1", 8, 112, 393, 21, false, false, ""},
      {mainform->Button1, "Button1", 224, 152, 209, 25, false, false, windowcases::ConvertButton},
  };
  std::vector<std::string> Order;
  for (const forms::TComponent* Component : mainform->Components()) Order.push_back(Component->Name());
  EXPECT_EQ(Order, (std::vector<std::string>{"Label1", "Label2", "Label3", "SpeedButton1", "Label5", "Bevel1",
                                             "Label6", "Edit1", "Button1", "OpenDialog1", "SaveDialog1"}));
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    EXPECT_EQ(R.Control->Name(), R.Name);
    EXPECT_EQ(R.Control->Left(), R.Left);
    if (R.Control != mainform->Label5) {
      EXPECT_EQ(R.Control->Top(), R.Top);
    }
    if (!R.AutoWidth) {
      EXPECT_EQ(R.Control->Width(), R.Width);
    }
    if (!R.AutoHeight) {
      EXPECT_EQ(R.Control->Height(), R.Height);
    }
    QString Shown;
    if (auto* Label = qobject_cast<QLabel*>(WidgetOf(R.Control))) Shown = Label->text();
    if (auto* Button = qobject_cast<QAbstractButton*>(WidgetOf(R.Control))) Shown = Button->text();
    if (R.Control == mainform->Label6)
      EXPECT_TRUE(Shown.startsWith(QString::fromStdString(R.Caption))) << Shown.toStdString();
    else
      EXPECT_EQ(Shown.toStdString(), R.Caption);
  }
  EXPECT_TRUE(mainform->Label1->WordWrap() && mainform->Label2->WordWrap() && mainform->Label6->WordWrap());
  EXPECT_FALSE(mainform->Label6->AutoSize());
  EXPECT_EQ(mainform->Bevel1->Shape(), forms::TBevelShape::bsTopLine);
  EXPECT_EQ(mainform->Label5->Align(), forms::TAlign::alBottom);
  EXPECT_EQ(mainform->Label5->Alignment(), forms::TAlignment::taCenter);
}

// Every caption is whole: wrapped text fits its label's box, single lines
// fit their controls, and no two controls overlap (the bevel is a line at
// its top edge, which the label below it may cover).
TEST_F(WindowTest, EveryCaptionIsWhole) {
  const forms::TControl* Controls[] = {mainform->Label1, mainform->Label2, mainform->Label3,
                                       mainform->SpeedButton1, mainform->Label5, mainform->Label6,
                                       mainform->Edit1, mainform->Button1};
  for (const forms::TControl* Control : Controls) {
    SCOPED_TRACE(Control->Name());
    QWidget* Widget = WidgetOf(Control);
    const QFontMetrics Metrics(Widget->font());
    if (auto* Label = qobject_cast<QLabel*>(Widget)) {
      if (Label->wordWrap())
        EXPECT_LE(Label->heightForWidth(Label->width()), Label->height());
      else
        EXPECT_LE(Metrics.horizontalAdvance(Label->text()), Label->width());
      EXPECT_LE(Metrics.height(), Label->height());
    }
    if (auto* Button = qobject_cast<QAbstractButton*>(Widget)) {
      EXPECT_LT(Metrics.horizontalAdvance(Button->text()) + 4, Button->width());
    }
    EXPECT_TRUE(WidgetOf(mainform)->rect().contains(Widget->geometry()));
    for (const forms::TControl* Other : Controls) {
      if (Other != Control) {
        EXPECT_FALSE(Widget->geometry().intersects(WidgetOf(Other)->geometry())) << "overlaps " << Other->Name();
      }
    }
  }
  const QRect Line = WidgetOf(mainform->Bevel1)->geometry().adjusted(0, 0, 0, -(mainform->Bevel1->Height() - 2));
  for (const forms::TControl* Control : Controls)
    EXPECT_FALSE(WidgetOf(Control)->geometry().intersects(Line)) << Control->Name() << " covers the bevel's line";
}

// Only Label5 follows the window's size.
TEST_F(WindowTest, OnlyTheFooterFollowsTheSize) {
  QWidget* Window = WidgetOf(mainform);
  const QRect Edit = WidgetOf(mainform->Edit1)->geometry();
  Window->resize(600, 400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Label5->Width() == 600; }, 1000));
  EXPECT_EQ(mainform->Label5->Top() + mainform->Label5->Height(), 400);
  EXPECT_EQ(WidgetOf(mainform->Edit1)->geometry(), Edit);
}

TEST_F(WindowTest, SavesAScreenshot) {
  const QImage Image = WidgetOf(mainform)->grab().toImage();
  EXPECT_EQ(Image.size() / Image.devicePixelRatio(), QSize(440, 287));
  EXPECT_TRUE(Image.save(PLUMLETS_SCREENSHOT, "PNG")) << PLUMLETS_SCREENSHOT;
}

// ---------------------------------------------------------------------------
// Browsing

TEST_F(WindowTest, BrowsingFillsThePathAndProposesTheTextFile) {
  WriteAll(Path("site.html"), "<p>x");
  WriteAll(Path("notes.txt"), "x");
  WriteAll(Path("README"), "x");
  WriteAll(Path("novel.epub"), "x");
  WriteAll(Path("report.docx"), "x");
  WriteAll(Path("old.doc"), "x");
  WriteAll(Path("sums.ods"), "x");
  WriteAll(Path("paper.pdf"), "x");
  SeenDialog Seen;
  const std::set<QString> Expected[6] = {
      {"page.htm", "site.html"},
      {"novel.epub"},
      {"report.docx", "old.doc"},
      {"sums.ods"},
      {"paper.pdf"},
      {"page.htm", "site.html", "notes.txt", "README", "novel.epub", "report.docx", "old.doc", "sums.ods", "paper.pdf"}};
  std::set<QString> Listed[6];
  auto ListAndAccept = [&](QWidget* Modal) {
    QFileDialog* Dialog = AsFileDialog(Modal);
    if (Dialog == nullptr) return;
    Record(Dialog, &Seen);
    Dialog->setDirectory(Folder.path());
    auto* View = Dialog->findChild<QListView*>("listView");
    auto* Types = Dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(View != nullptr && Types != nullptr);
    auto Names = [View] {
      std::set<QString> Result;
      for (int Row = 0; Row < View->model()->rowCount(View->rootIndex()); ++Row)
        Result.insert(View->model()->index(Row, 0, View->rootIndex()).data().toString());
      return Result;
    };
    for (int Filter : {0, 1, 2, 3, 4, 5}) {
      Types->setCurrentIndex(Filter);
      emit Types->activated(Filter);
      (void)QTest::qWaitFor([&] { return Names() == Expected[Filter]; }, 2000);
      Listed[Filter] = Names();
    }
    Types->setCurrentIndex(0);
    emit Types->activated(0);
    AcceptFile(Page, nullptr)(Modal);
  };
  ClickAnswering(mainform->SpeedButton1, {ListAndAccept});

  EXPECT_FALSE(Seen.Save);
  EXPECT_EQ(Seen.FilterNames, (QStringList{"Web-Pages (*.htm;*.html)", "E-books (*.epub)",
                                           "Documents (*.doc;*.docx;*.odt)", "Spreadsheets (*.xls;*.xlsx;*.ods)",
                                           "PDF documents (*.pdf)", "All Files (*.*)"}));
  EXPECT_EQ(Seen.ChosenFilter, "Web-Pages (*.htm;*.html)");
  for (int Filter : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(Listed[Filter], Expected[Filter]) << "type " << Filter;

  EXPECT_EQ(mainform->Edit1->Text(), Page);
  EXPECT_EQ(mainform->OpenDialog1->FileName(), Page);
  EXPECT_EQ(mainform->OpenDialog1->FilterIndex(), 1) << "the chosen type was not read back";
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Page + ".txt");
  EXPECT_TRUE(mainform->Button1->Enabled());
}

// Cancelling changes nothing but still applies the enabling rule.
TEST_F(WindowTest, CancellingTheOpenDialog) {
  struct Case {
    const char* Name;
    bool BrowseFirst;
    bool EmptyByHand;
    std::string Edit, Proposed;
    bool Enabled;
  };
  const Case Cases[] = {
      {"at start", false, false, "", "", false},
      {"after browsing", true, false, Page, Page + ".txt", true},
      {"after emptying the path by hand", true, true, "", Page + ".txt", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Open();
    if (C.BrowseFirst) Browse(Page);
    if (C.EmptyByHand) {
      EmptyEditByHand();
      EXPECT_TRUE(mainform->Button1->Enabled()) << "typing does not apply the rule";
    }
    ClickAnswering(mainform->SpeedButton1, {Cancel()});
    EXPECT_EQ(mainform->Edit1->Text(), C.Edit);
    EXPECT_EQ(mainform->SaveDialog1->FileName(), C.Proposed);
    EXPECT_EQ(mainform->Button1->Enabled(), C.Enabled);
  }
}

// ---------------------------------------------------------------------------
// Converting

TEST_F(WindowTest, SaveDialogProposesThePagePlusTxt) {
  Browse(Page);
  SeenDialog Seen;
  ClickAnswering(mainform->Button1, {Cancel(&Seen)});
  EXPECT_TRUE(Seen.Save);
  EXPECT_FALSE(Seen.ConfirmsOverwrite);
  EXPECT_EQ(Seen.Folder, QDir(Folder.path()).canonicalPath());
  EXPECT_EQ(Seen.NameBox, "page.htm.txt");
  EXPECT_FALSE(Exists(Page + ".txt")) << "cancelling wrote a file";
  EXPECT_TRUE(mainform->Button1->Enabled());
}

// The proposed name, an existing file (replaced without a question) and a
// name of the user's own, which the save dialog proposes next time.
TEST_F(WindowTest, ConvertsThePageIntoTheChosenFile) {
  struct Case {
    const char* Name;
    std::string Typed;  // "" keeps the proposed name
    std::string Destination;
    bool Existed;
  };
  const Case Cases[] = {
      {"proposed name", "", Page + ".txt", false},
      {"existing file, replaced", "", Page + ".txt", true},
      {"name of the user's own", Path("mine.txt"), Path("mine.txt"), false},
  };
  Browse(Page);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Existed) WriteAll(C.Destination, std::string(5000, 'o'));
    SeenDialog Seen;
    ClickAnswering(mainform->Button1, {AcceptFile(C.Typed, &Seen)});
    EXPECT_EQ(ReadAll(C.Destination), ExampleText);
    EXPECT_EQ(mainform->Edit1->Text(), Page);
    EXPECT_TRUE(mainform->Button1->Enabled());
    EXPECT_EQ(mainform->SaveDialog1->FileName(), C.Destination);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
  }
  SeenDialog Next;
  ClickAnswering(mainform->Button1, {Cancel(&Next)});
  EXPECT_EQ(Next.NameBox, "mine.txt");
  EXPECT_EQ(ReadAll(Page), ExamplePage);
}

// The save dialog's file type says which text is written: the page's own
// text first and chosen at start, reading text second. Each shows every file
// and leaves the name as it is; the last choice comes up again next time.
TEST_F(WindowTest, SaveDialogTypeChoosesTheText) {
  WriteAll(Page, windowcases::ArticlePage);
  const std::vector<std::string> Texts = windowcases::TypeTexts(Page, Path("expected.txt"));
  const std::vector<std::string>& Types = windowcases::SaveTypes;
  auto Shown = [](const QStringList& Names) {
    std::vector<std::string> Result;
    for (const QString& Name : Names) Result.push_back(Name.toStdString());
    return Result;
  };
  Browse(Page);
  int Before = 0;  // the type chosen at start
  for (const windowcases::TypeStep& C : windowcases::TypeSteps) {
    SCOPED_TRACE(C.Name);
    std::remove((Page + ".txt").c_str());
    SeenDialog Seen;
    QString NameAfter;
    ClickAnswering(mainform->Button1, {ChooseTypeAndAccept(C.Type, &Seen, &NameAfter)});
    EXPECT_EQ(Shown(Seen.FilterNames), Types);
    EXPECT_EQ(Seen.ChosenFilter.toStdString(), Types[Before]);
    EXPECT_EQ(NameAfter.toStdString(), "page.htm.txt") << "the type changed the name";
    EXPECT_EQ(mainform->SaveDialog1->FilterIndex(), C.Type + 1);
    EXPECT_EQ(ReadAll(Page + ".txt"), Texts[C.Type]);
    Before = C.Type;
  }
  SeenDialog Next;
  ClickAnswering(mainform->Button1, {Cancel(&Next)});
  EXPECT_EQ(Next.ChosenFilter.toStdString(), Types[0]);
  EXPECT_EQ(mainform->OpenDialog1->FilterIndex(), 1) << "the open dialog's type followed the save dialog's";
}

// The path emptied by hand after browsing: the button stays enabled, the text
// file is made empty, and the message says why.
TEST_F(WindowTest, EmptiedPathWritesNothingAndGivesAMessage) {
  Browse(Page);
  EmptyEditByHand();
  ASSERT_TRUE(mainform->Button1->Enabled());
  SeenMessage Message;
  ClickAnswering(mainform->Button1, {AcceptFile(""), ReadMessage(&Message)});
  EXPECT_FALSE(Exists(Page + ".txt"));
  EXPECT_NE(Message.Text.find(Page + ".txt"), std::string::npos) << Message.Text;
  EXPECT_NE(Message.Text.find("No page"), std::string::npos) << Message.Text;
  EXPECT_TRUE(mainform->Button1->Enabled());
}

// A conversion that goes wrong says so in a message box naming the file; the
// window stays as it was.
TEST_F(WindowTest, FailureShowsAMessageNamingTheFile) {
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    std::string Destination;
    std::string Named;  // the file the message must name
    const char* Says;
  };
  const std::string Unwritable = "/proc/plumlets-test.txt";
  const Case Cases[] = {
      {"text file is the page itself", [] {}, Page, Page, "replace the page"},
      {"page gone after browsing", [this] { std::remove(Page.c_str()); }, Page + ".txt", Page,
       "could not be opened"},
      {"page read fails", [] { platform::FailNthReadForTesting(1); }, Page + ".txt", Page, "could not be read"},
      {"text file cannot be created", [] {}, Unwritable, Unwritable, "could not be created: "},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteAll(Page, ExamplePage);
    if (C.Destination != Page && C.Destination != Unwritable) WriteAll(C.Destination, "old text");
    Open();
    Browse(Page);
    C.Arrange();
    SeenMessage Message;
    ClickAnswering(mainform->Button1, {AcceptFile(C.Destination), ReadMessage(&Message)});
    platform::FailNthReadForTesting(0);
    if (C.Destination != Page && C.Destination != Unwritable) {
      EXPECT_EQ(ReadAll(C.Destination), "old text") << "a failed conversion changed the old text";
    }
    EXPECT_NE(Message.Text.find("so nothing was written"), std::string::npos) << Message.Text;
    EXPECT_EQ(Message.Title, windowcases::ApplicationTitle);
    EXPECT_NE(Message.Text.find("\"" + C.Named + "\""), std::string::npos) << Message.Text;
    EXPECT_NE(Message.Text.find(C.Says), std::string::npos) << Message.Text;
    EXPECT_FALSE(Message.BusyCursor) << "the busy cursor showed over the message";
    EXPECT_EQ(mainform->Edit1->Text(), Page);
    EXPECT_TRUE(mainform->Button1->Enabled());
  }
  EXPECT_FALSE(Exists(Unwritable));
}

// Both file dialogs open large enough that their columns show whole.
TEST_F(WindowTest, FileDialogsShowTheirColumnsWhole) {
  WriteAll(Path("a-page-with-a-longer-name.html"), std::string(545, 'x'));
  for (forms::TControl* Button : {static_cast<forms::TControl*>(mainform->SpeedButton1),
                                  static_cast<forms::TControl*>(mainform->Button1)}) {
    SCOPED_TRACE(Button->Name());
    if (Button == mainform->Button1) Browse(Page);
    QStringList Cut;
    ClickAnswering(Button, {CutColumns(&Cut)});
    EXPECT_TRUE(Cut.isEmpty()) << Cut.join(", ").toStdString();
  }
}

// ---------------------------------------------------------------------------
// Keys

// Ctrl+O opens the browse dialog wherever the focus is; the "..." button
// still takes no focus, and what is typed into the path box enables nothing.
TEST_F(WindowTest, CtrlOOpensTheBrowseDialog) {
  QWidget* Edit = WidgetOf(mainform->Edit1);
  QTest::keyClicks(Edit, "typed");
  EXPECT_FALSE(mainform->Button1->Enabled()) << "typing enabled the button";
  ModalScript Script({AcceptFile(Page)});
  QTest::keyClick(Edit, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Script.Done(); }, 3000)) << "Ctrl+O opened no dialog";
  QTest::qWait(50);
  EXPECT_EQ(Script.Unexpected(), 0);
  EXPECT_EQ(mainform->Edit1->Text(), Page);
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Page + ".txt");
  EXPECT_TRUE(mainform->Button1->Enabled());
  EXPECT_EQ(WidgetOf(mainform->SpeedButton1)->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(WidgetOf(mainform)->focusWidget(), Edit);
}

// Return presses the focused button, as Space does; in the path box it
// presses nothing.
TEST_F(WindowTest, ReturnPressesTheFocusedButton) {
  Browse(Page);
  QWidget* Button = WidgetOf(mainform->Button1);
  for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(QKeySequence(Key).toString().toStdString());
    Button->setFocus();
    SeenDialog Seen;
    ModalScript Script({Cancel(&Seen)});
    QTest::keyClick(Button, Key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script.Done(); }, 3000)) << "the key pressed nothing";
    EXPECT_TRUE(Seen.Save);
  }
  ModalScript None({});
  QTest::keyClick(WidgetOf(mainform->Edit1), Qt::Key_Return);
  QTest::qWait(100);
  EXPECT_EQ(None.Unexpected(), 0) << "Return in the path box opened a window";
}

// ---------------------------------------------------------------------------
// Pages from the desktop

// "plumlets PAGE": the page starts picked as the open dialog picks it, and
// nothing is converted; a page that cannot be picked is named in a message
// once the window is up, and the window starts as usual.
// A page named on the command line by bytes that are not UTF-8 converts
// beside itself, under its own name and no other.
TEST_F(WindowTest, PageGivenByNameThatIsNotUtf8Converts) {
  const std::string Odd = Path("bad\xff.htm");
  WriteAll(Odd, ExamplePage);
  std::string Program = "plumlets", Argument = Odd;
  char* Argv[] = {Program.data(), Argument.data(), nullptr};
  forms::Application->Initialize(2, Argv);
  Open();
  forms::Application->Initialize(1, Argv);
  ASSERT_TRUE(mainform->Button1->Enabled());
  ClickAnswering(mainform->Button1, {AcceptFile("")});
  EXPECT_EQ(ReadAll(Odd + ".txt"), ExampleText);
  const std::vector<std::string> Names = [this] {
    std::vector<std::string> Found;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.path().toStdString()))
      Found.push_back(Entry.path().filename().string());
    std::sort(Found.begin(), Found.end());
    return Found;
  }();
  EXPECT_EQ(Names, (std::vector<std::string>{"bad\xff.htm", "bad\xff.htm.txt", "page.htm"}));
  for (const std::string& Name : Names) std::filesystem::remove(Path(Name.c_str()));  // Qt cannot
}

TEST_F(WindowTest, StartsWithThePageGivenPicked) {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("folder"))));
  struct Case {
    const char* Name;
    std::string Argument;
    std::string Picked;  // "" when not picked
    std::string Named;
    const char* Says;
  };
  const Case Cases[] = {
      {"full path", Page, Page, "", nullptr},
      {"relative to the current folder", "page.htm", Page, "", nullptr},
      {"with dots", Path("folder/../page.htm"), Page, "", nullptr},
      {"missing", "gone.htm", "", Path("gone.htm"), "does not exist"},
      {"a folder", Path("folder"), "", Path("folder"), "is a folder"},
      {"a device", "/dev/null", "", "/dev/null", "not a regular file"},
  };
  const QString Before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Folder.path()));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Program = "plumlets", Argument = C.Argument;
    char* Argv[] = {Program.data(), Argument.data(), nullptr};
    SeenMessage Message;
    std::vector<ModalScript::Step> Steps;
    if (C.Says != nullptr) Steps.push_back(ReadMessage(&Message));
    {
      ModalScript Script(std::move(Steps));
      forms::Application->Initialize(2, Argv);
      Open();
      forms::Application->Initialize(1, Argv);
      EXPECT_TRUE(QTest::qWaitFor([&] { return Script.Done(); }, 3000)) << "no message came";
      QTest::qWait(50);
      EXPECT_EQ(Script.Unexpected(), 0) << "a modal window came up that should not have";
    }
    EXPECT_EQ(mainform->Edit1->Text(), C.Picked);
    EXPECT_EQ(mainform->Button1->Enabled(), !C.Picked.empty());
    if (C.Says != nullptr) {
      EXPECT_EQ(mainform->SaveDialog1->FileName(), "");
      EXPECT_EQ(Message.Title, windowcases::ApplicationTitle);
      EXPECT_NE(Message.Text.find("\"" + C.Named + "\""), std::string::npos) << Message.Text;
      EXPECT_NE(Message.Text.find(C.Says), std::string::npos) << Message.Text;
      EXPECT_TRUE(Message.OverTheWindow) << "the message came before the window";
      continue;
    }
    EXPECT_EQ(mainform->OpenDialog1->FileName(), Page);
    EXPECT_EQ(mainform->SaveDialog1->FileName(), Page + ".txt");
    EXPECT_FALSE(Exists(Page + ".txt")) << "a conversion started by itself";
    SeenDialog Seen;
    ClickAnswering(mainform->Button1, {Cancel(&Seen)});
    EXPECT_EQ(Seen.Folder, QDir(Folder.path()).canonicalPath());
    EXPECT_EQ(Seen.NameBox, "page.htm.txt");
  }
  QDir::setCurrent(Before);
}

// Delivers a drag of Files onto the form and drops it; answers whether the
// form took the drag.
bool DropOnTheForm(const std::vector<std::string>& Files, const QString& Text = {}) {
  QMimeData Data;
  QList<QUrl> Urls;
  for (const std::string& File : Files) Urls << QUrl::fromLocalFile(QString::fromStdString(File));
  if (!Urls.isEmpty()) Data.setUrls(Urls);
  if (!Text.isEmpty()) Data.setText(Text);
  QWidget* Form = WidgetOf(mainform);
  const QPoint At(50, 250);
  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form, &Enter);
  if (!Enter.isAccepted()) return false;
  QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form, &Drop);
  return Drop.isAccepted();
}

// A page dropped onto the window is picked as the open dialog picks it;
// what cannot be picked is named in a message and changes nothing.
TEST_F(WindowTest, DroppedPageIsPicked) {
  const std::string Other = Path("other.html");
  WriteAll(Other, "<p>x");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("folder"))));

  EXPECT_TRUE(DropOnTheForm({Page}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Page; }, 2000));
  EXPECT_EQ(mainform->OpenDialog1->FileName(), Page);
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Page + ".txt");
  EXPECT_TRUE(mainform->Button1->Enabled());

  EXPECT_TRUE(DropOnTheForm({Other, Page})) << "several files";
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Other; }, 2000)) << "the first one is picked";
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Other + ".txt");

  SeenMessage Message;
  ModalScript Script({ReadMessage(&Message)});
  EXPECT_TRUE(DropOnTheForm({Path("folder")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Script.Done(); }, 3000)) << "no message came";
  const std::string Said = Path("folder") + "\" is a folder";
  EXPECT_NE(Message.Text.find(Said), std::string::npos) << Message.Text;
  EXPECT_EQ(mainform->Edit1->Text(), Other);
  EXPECT_EQ(mainform->SaveDialog1->FileName(), Other + ".txt");

  EXPECT_FALSE(DropOnTheForm({}, "just text")) << "a drag without files was taken";
}

// A book or an office document dropped onto the window gives its reading
// text whichever type the save dialog shows; one that cannot be read is
// named in a message, and its old text is left as it was.
TEST_F(WindowTest, ABookGivesItsReadingText) {
  for (const windowcases::DroppedDocument& D : windowcases::DroppedDocuments()) {
    SCOPED_TRACE(D.Name);
    const std::string Book = Path(D.Name);
    WriteAll(Book, D.Bytes);
    EXPECT_TRUE(DropOnTheForm({Book}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Book; }, 2000));
    EXPECT_EQ(mainform->SaveDialog1->FileName(), Book + ".txt");
    for (int Type : {0, 1, 2}) {
      SCOPED_TRACE(Type);
      std::remove((Book + ".txt").c_str());
      SeenDialog Seen;
      QString NameAfter;
      ClickAnswering(mainform->Button1, {ChooseTypeAndAccept(Type, &Seen, &NameAfter)});
      EXPECT_EQ(ReadAll(Book + ".txt"), D.Text);
    }
  }

  const std::string Broken = Path("broken.epub");
  WriteAll(Broken, windowcases::BrokenBookBytes);
  WriteAll(Broken + ".txt", "old text");
  EXPECT_TRUE(DropOnTheForm({Broken}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Broken; }, 2000));
  SeenMessage Message;
  ClickAnswering(mainform->Button1, {AcceptFile(""), ReadMessage(&Message)});
  EXPECT_NE(Message.Text.find(windowcases::BrokenBookSays(Broken)), std::string::npos) << Message.Text;
  EXPECT_NE(Message.Text.find(windowcases::NothingWritten), std::string::npos) << Message.Text;
  EXPECT_EQ(ReadAll(Broken + ".txt"), "old text");

  const std::string Hostile = Path("hostile.epub");
  WriteAll(Hostile, windowcases::HostileBookBytes());
  WriteAll(Hostile + ".txt", "old text");
  EXPECT_TRUE(DropOnTheForm({Hostile}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Hostile; }, 2000));
  SeenMessage Said;
  ClickAnswering(mainform->Button1, {AcceptFile(""), ReadMessage(&Said)});
  EXPECT_NE(Said.Text.find(windowcases::HostileBookSays), std::string::npos) << Said.Text;
  EXPECT_LT(Said.Text.size(), windowcases::HostileMessageLimit);
  EXPECT_EQ(ReadAll(Hostile + ".txt"), "old text");
}

// A PDF dropped onto the window gives its reading text whichever type the
// save dialog shows; one of images only is named in a message, and its old
// text is left as it was.
TEST_F(WindowTest, APdfGivesItsReadingText) {
  const std::string Paper = Path("paper.pdf");
  WriteAll(Paper, windowcases::SmallPdf());
  EXPECT_TRUE(DropOnTheForm({Paper}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Paper; }, 2000));
  for (int Type : {0, 1}) {
    SCOPED_TRACE(Type);
    std::remove((Paper + ".txt").c_str());
    SeenDialog Seen;
    QString NameAfter;
    ClickAnswering(mainform->Button1, {ChooseTypeAndAccept(Type, &Seen, &NameAfter)});
    EXPECT_EQ(ReadAll(Paper + ".txt"), windowcases::PdfText);
  }

  const std::string Scan = Path("scan.pdf");
  WriteAll(Scan, windowcases::ImagePdf());
  WriteAll(Scan + ".txt", "old text");
  EXPECT_TRUE(DropOnTheForm({Scan}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Scan; }, 2000));
  SeenMessage Message;
  ClickAnswering(mainform->Button1, {AcceptFile(""), ReadMessage(&Message)});
  EXPECT_NE(Message.Text.find(windowcases::ImagePdfSays(Scan)), std::string::npos) << Message.Text;
  EXPECT_NE(Message.Text.find(windowcases::NothingWritten), std::string::npos) << Message.Text;
  EXPECT_EQ(ReadAll(Scan + ".txt"), "old text");

  // A damaged page is named and the rest written, in words for any file.
  const std::string Torn = Path("torn.pdf");
  WriteAll(Torn, windowcases::TornPdf());
  EXPECT_TRUE(DropOnTheForm({Torn}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mainform->Edit1->Text() == Torn; }, 2000));
  SeenMessage Damaged;
  ClickAnswering(mainform->Button1, {AcceptFile(""), ReadMessage(&Damaged)});
  EXPECT_NE(Damaged.Text.find("Part of the document \"" + Torn + "\" could not be read (page 2 is damaged)"), std::string::npos)
      << Damaged.Text;
  EXPECT_NE(Damaged.Text.find("holds the rest of the document."), std::string::npos) << Damaged.Text;
  EXPECT_EQ(Damaged.Text.find("book"), std::string::npos) << Damaged.Text;
  EXPECT_NE(ReadAll(Torn + ".txt").find("The third page."), std::string::npos);
}

// The window grows as the user likes but never shrinks below its design,
// where the footer would be drawn over the controls.
TEST_F(WindowTest, TheWindowKeepsItsDesignedSizeAsItsLeast) {
  QWidget* Window = WidgetOf(mainform);
  Window->resize(300, 120);
  EXPECT_EQ(Window->size(), QSize(440, 287));
  EXPECT_EQ(Window->minimumSize(), QSize(440, 287));
  Window->resize(500, 300);
  EXPECT_EQ(Window->size(), QSize(500, 300));
}

// ---------------------------------------------------------------------------
// The toolkit's border

// What a click's handler throws stops at the toolkit: a message box says so,
// and the window goes on working.
TEST_F(WindowTest, AThrowingHandlerIsShownAndTheWindowGoesOn) {
  mainform->Button1->SetEnabled(true);
  for (const windowcases::ThrowingHandler& C : windowcases::ThrowingHandlers) {
    mainform->Button1->OnClick = [&C](forms::TObject*) { C.Throw(); };
    mainform->SpeedButton1->OnClick = [&C](forms::TObject*) { C.Throw(); };
    for (forms::TControl* Button : {static_cast<forms::TControl*>(mainform->Button1),
                                    static_cast<forms::TControl*>(mainform->SpeedButton1)}) {
      SCOPED_TRACE(std::string(C.Name) + ", " + Button->Name());
      SeenMessage Message;
      ClickAnswering(Button, {ReadMessage(&Message)});
      EXPECT_EQ(Message.Title, windowcases::ApplicationTitle);
      EXPECT_NE(Message.Text.find(C.Says), std::string::npos) << Message.Text;
    }
  }
  mainform->SpeedButton1->OnClick = [](forms::TObject*) { mainform->SpeedButton1Click(mainform); };
  Browse(Page);
  EXPECT_EQ(mainform->Edit1->Text(), Page);
}

// ---------------------------------------------------------------------------
// Start-up

// The first form created is the main form, its OnCreate has run, and closing
// it ends the message loop.
TEST(StartUp, RunShowsTheMainFormUntilItIsClosed) {
  forms::Application->CreateForm(mainform);
  ASSERT_EQ(forms::Application->MainForm(), mainform);
  EXPECT_FALSE(mainform->Button1->Enabled());
  bool WasVisible = false;
  QTimer::singleShot(100, [&] {
    WasVisible = WidgetOf(mainform)->isVisible();
    mainform->Close();
  });
  QTimer Guard;
  Guard.setSingleShot(true);
  QObject::connect(&Guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  Guard.start(10000);
  forms::Application->Run();
  EXPECT_TRUE(Guard.isActive()) << "Run did not end when the window closed";
  EXPECT_TRUE(WasVisible);
  EXPECT_EQ(forms::Application->MainForm(), nullptr) << "the forms outlived Run";
  mainform = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  QApplication App(argc, argv);
  forms::Application->Initialize();
  forms::Application->SetTitle("TARNWICK");
  return RUN_ALL_TESTS();
}
