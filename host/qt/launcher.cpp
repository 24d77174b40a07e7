#include "host/qt/launcher.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <ostream>

#include "frame/frame.h"
#include "host/launcher/logon.h"
#include "host/qt/application.h"
#include "host/qt/layout.h"

namespace kova::qt {

namespace {
const char* const kLauncherTitle = "Kova database tools";
}

Launcher::Launcher(QtFrontEnd& front_end, host::Modules& modules, const QString& logged_on)
    : front_end_(front_end), modules_(modules) {
  setWindowTitle(kLauncherTitle);
  setObjectName("launcher");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(kLauncherTitle, this);
  heading->setFont(font_of({"Times New Roman", 16, 700, true}));
  layout->addWidget(heading);
  layout->addWidget(new QLabel(logged_on, this));

  list_ = new QListWidget(this);
  list_->setObjectName("tools");
  for (const auto& e : host::launcher_entries()) {
    auto* item = new QListWidgetItem(text_of(e.label), list_);
    std::string error;
    if (!modules_.find(e.window, &error)) {
      // A tool whose module is missing stays listed, greyed, with the reason.
      item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
      item->setToolTip(text_of(error));
    }
  }
  list_->setMinimumWidth(list_->sizeHintForColumn(0) + 40);
  layout->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  auto* open = new QPushButton("&Open", this);
  auto* exit = new QPushButton("E&xit", this);
  open->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(open);
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { open_entry(list_->row(item)); });
  connect(open, &QPushButton::clicked, this, [this] { open_entry(list_->currentRow()); });
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  front_end_.on_window_closed = [this](ui::Window& w) {
    if (tool_ && &tool_->window() == &w) tool_closed();
  };
}

Launcher::~Launcher() {
  front_end_.on_window_closed = nullptr;
  tool_.reset();
}

void Launcher::open_entry(int index) {
  const auto& entries = host::launcher_entries();
  if (tool_ || index < 0 || index >= static_cast<int>(entries.size())) return;
  const host::ToolEntry& e = entries[index];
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

// The logon of the command line; the password comes from KOVA_PASSWORD or
// from a prompt of our own, never from the terminal.
host::Logon logon_of(host::CommandContext& c) {
  auto without_terminal_prompt = [&c](const std::string& o) { return o == "--db" ? std::string() : c.option(o); };
  host::Logon logon = host::logon_from_options(without_terminal_prompt);
  logon.db_url = c.option("--db");
  return logon;
}

bool ask_password(host::Logon& logon, const QString& reason) {
  bool ok = false;
  QString who = logon.user.empty() ? QString("the database") : "the database user " + text_of(logon.user);
  QString password = QInputDialog::getText(nullptr, "Log on", reason + "Password of " + who + " at " +
                                                                  text_of(logon.db_url) + ":",
                                           QLineEdit::Password, {}, &ok);
  if (!ok) return false;
  logon.password = utf8_of(password);
  return true;
}

}  // namespace

int run_launcher(host::CommandContext& c) {
  host::Logon logon = logon_of(c);
  if (logon.db_url.empty()) {
    c.err << "kova-host: gui needs --db\n";
    return 2;
  }
  if (!has_display()) {
    c.err << "kova-host: gui needs a display; the script command runs the tools without one\n";
    return 2;
  }
  QApplication& app = application();
  app.setQuitOnLastWindowClosed(false);
  const char* env = std::getenv("KOVA_PASSWORD");
  bool have_password = env != nullptr;
  if (have_password) logon.password = env;
  sql::Transaction tran_orcl;
  QString reason;
  for (;;) {
    if (!have_password && !ask_password(logon, reason)) return 1;
    std::string error;
    if (host::log_on(logon, tran_orcl, &error) == 1) break;
    have_password = false;
    reason = "The logon failed: " + text_of(error) + "\n\n";
  }
  int rc;
  {
    host::Modules modules;
    QtFrontEnd front_end;
    QString who = logon.user.empty() ? QString() : " as " + text_of(logon.user);
    Launcher launcher(front_end, modules, "Logged on" + who + " to " + text_of(logon.db_url));
    launcher.show();
    rc = app.exec();
  }
  frame::host().tran_orcl = nullptr;
  tran_orcl.disconnect();
  return rc;
}

}  // namespace kova::qt
