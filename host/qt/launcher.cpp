// The launcher window: logged on as whom, and a button per tool and mode.
#include "host/qt/launcher.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cstdlib>
#include <ostream>

#include "frame/frame.h"
#include "host/launcher/session.h"
#include "runtime/os/os.h"
#include "host/qt/application.h"
#include "host/qt/layout.h"

namespace kova::qt {

namespace {
const char* const kLauncherTitle = "Kova database tools";
}

Launcher::Launcher(QtFrontEnd& front_end, host::Modules& modules, const QString& logged_on, bool engine_has_accounts)
    : front_end_(front_end), modules_(modules) {
  setWindowTitle(kLauncherTitle);
  setObjectName("launcher");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(kLauncherTitle, this);
  heading->setFont(font_of({"Times New Roman", 16, 700, true}));
  layout->addWidget(heading);
  layout->addWidget(new QLabel(logged_on, this));
  // The tools name Windows paths; the user needs to know where C: really is.
  auto* drive = new QLabel("Drive C: is the folder " + text_of(os::drive_folder('C')), this);
  drive->setObjectName("drive_c");
  drive->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(drive);

  list_ = new QListWidget(this);
  list_->setObjectName("tools");
  const QString no_accounts = "This database engine has no user accounts: the account modes need a database server.";
  for (const auto& e : modules_.launcher_entries()) {
    auto* item = new QListWidgetItem(text_of(e.label), list_);
    std::string error;
    QString why;
    if (!modules_.find(e.window, &error))
      why = text_of(error);
    else if (e.needs_accounts && !engine_has_accounts)
      why = no_accounts;
    if (!why.isEmpty()) {
      // Listed, greyed, with the reason.
      item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
      item->setToolTip(why);
    }
  }
  list_->setMinimumWidth(list_->sizeHintForColumn(0) + 40);
  layout->addWidget(list_, 1);
  if (!engine_has_accounts) {
    auto* note = new QLabel(no_accounts, this);
    note->setObjectName("no_accounts");
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  // The first Down goes to the second item: the first is selected already.
  for (int row = 0; row < list_->count(); ++row)
    if (list_->item(row)->flags() & Qt::ItemIsEnabled) {
      list_->setCurrentRow(row);
      break;
    }
  list_->setFocus();

  auto* buttons = new QHBoxLayout;
  auto* open = new QPushButton("&Open", this);
  auto* exit = new QPushButton("E&xit", this);
  exit->setObjectName("exit");
  open->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(open);
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { open_entry(list_->row(item)); });
  connect(open, &QPushButton::clicked, this, [this] { open_entry(list_->currentRow()); });
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, exit, &QPushButton::click);
  front_end_.on_window_closed = [this](ui::Window& w) {
    if (tool_ && &tool_->window() == &w) tool_closed();
  };
}

Launcher::~Launcher() {
  front_end_.on_window_closed = nullptr;
  tool_.reset();
}

void Launcher::open_entry(int index) {
  const auto& entries = modules_.launcher_entries();
  if (tool_ || index < 0 || index >= static_cast<int>(entries.size())) return;
  const host::ToolEntry& e = entries[index];
  if (!(list_->item(index)->flags() & Qt::ItemIsEnabled)) return;  // greyed, with its reason
  std::string error;
  const frame::Module* module = modules_.find(e.window, &error);
  if (!module) {
    QMessageBox::warning(this, kLauncherTitle, text_of(error));
    return;
  }
  hide();
  try {
    tool_ = std::make_unique<ToolWindow>(front_end_, *module, e.open_number, e.open_text);
  } catch (const std::exception& ex) {
    show();
    QMessageBox::warning(this, kLauncherTitle, text_of(ex.what()));
    return;
  }
  if (tool_->is_closed()) tool_closed();
}

void Launcher::tool_closed() {
  tool_.reset();
  show();
  raise();
  activateWindow();
}

void Launcher::closeEvent(QCloseEvent* event) {
  if (tool_) {
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::quit();
}

namespace {

// The password in a window of our own, never on the terminal; the reason of
// a refusal stands above the question.
std::optional<std::string> ask_in_window(const host::Logon& logon, const std::string& reason) {
  bool ok = false;
  QString who = logon.user.empty() ? QString("the database") : "the database user " + text_of(logon.user);
  QString text = (reason.empty() ? QString() : "The logon failed: " + text_of(reason) + "\n\n") + "Password of " + who +
                 " at " + text_of(logon.db_url) + ":";
  QString password = QInputDialog::getText(nullptr, "Log on", text, QLineEdit::Password, {}, &ok);
  if (!ok) return std::nullopt;
  return utf8_of(password);
}

}  // namespace

int run_launcher(host::CommandContext& c) {
  host::Session session(host::logon_from_options(c.option));
  if (session.logon().db_url.empty()) {
    c.err << "kova-host: gui needs --db\n";
    return 2;
  }
  if (!has_display()) {
    c.err << "kova-host: gui needs a display; the script command runs the tools without one\n";
    return 2;
  }
  QApplication& app = application();
  app.setQuitOnLastWindowClosed(false);
  if (!session.log_on(ask_in_window, true)) {
    c.err << "kova-host: logon failed: " << session.error() << "\n";
    // A failure no password mends is told once, in a window too.
    if (!session.cancelled()) QMessageBox::warning(nullptr, kLauncherTitle, text_of(session.error()));
    return 1;
  }
  host::Modules modules;
  QtFrontEnd front_end;
  const host::Logon& logon = session.logon();
  QString who = logon.user.empty() ? QString() : " as " + text_of(logon.user);
  Launcher launcher(front_end, modules, "Logged on" + who + " to " + text_of(logon.db_url),
                    session.engine_has_accounts());
  launcher.show();
  return app.exec();
}

}  // namespace kova::qt
