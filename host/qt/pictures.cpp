// Pictures of a tool window, with its frame and caption drawn around it.
#include "host/qt/pictures.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "frame/frame.h"
#include "host/launcher/session.h"
#include "host/qt/application.h"
#include "host/qt/clipping.h"
#include "host/qt/launcher.h"
#include "host/qt/layout.h"
#include "host/qt/tool_window.h"

namespace kova::qt {

QImage picture_of(QWidget& view) {
  QCoreApplication::processEvents();
  QPixmap client = view.grab();
  const int border = kFramePixels, caption = kCaptionPixels;
  QImage image(client.width() + 2 * border, client.height() + caption + 2 * border, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), QColor(0xd4, 0xd0, 0xc8));
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  QRect bar(border, border, client.width(), caption - 1);
  QLinearGradient shade(bar.topLeft(), bar.topRight());
  shade.setColorAt(0, QColor(0x0a, 0x24, 0x6a));
  shade.setColorAt(1, QColor(0xa6, 0xca, 0xf0));
  p.fillRect(bar, shade);
  p.setPen(Qt::white);
  p.setFont(font_of({"MS Sans Serif", 8, 700}));
  p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, view.windowTitle());
  p.drawPixmap(border, border + caption, client);
  return image;
}

std::string picture_name(const std::string& window, std::optional<double> open_number,
                         const std::optional<std::string>& open_text) {
  std::string name = window;
  if (open_number) {
    double n = *open_number;
    name += "-" + (n == std::floor(n) ? std::to_string(static_cast<long long>(n)) : std::to_string(n));
  }
  if (open_text) name += "-" + *open_text;
  return name + ".png";
}

namespace {

struct Shot {
  std::string window;
  std::optional<double> open_number;
  std::optional<std::string> open_text;
  bool launcher = false;  // the launcher itself rather than a tool window
};

// Logs on from the options and renders each shot; boxes that come up while a
// window opens are answered with their default button and reported.
class Photographer {
 public:
  explicit Photographer(host::CommandContext& c) : c_(c), session_(host::logon_from_options(c.option)) {}

  bool log_on() {
    if (session_.logon().db_url.empty()) {
      c_.err << "kova-host: pictures need --db\n";
      return false;
    }
    if (!session_.log_on(host::ask_on_terminal)) {
      c_.err << "kova-host: logon failed: " << session_.error() << "\n";
      return false;
    }
    return true;
  }

  // 1 saved, 0 skipped (a window with nothing in it yet), -1 failed or a text clipped.
  int take(QtFrontEnd& front_end, const Shot& shot, const std::string& file) {
    if (shot.launcher) return take_launcher(front_end, file);
    std::string error;
    const frame::Module* module = modules_.find(shot.window, &error);
    if (!module) {
      c_.err << "kova-host: " << error << "\n";
      return -1;
    }
    front_end.answer_box = [this](const ui::MessageBoxRequest& r) -> std::optional<int> {
      bool question = r.kind == ui::MessageBoxRequest::Kind::Question;
      c_.err << "box \"" << r.title << "\" \"" << r.text << "\" answered with its default\n";
      return question ? r.default_button : 1;
    };
    std::unique_ptr<ToolWindow> tool;
    try {
      tool = std::make_unique<ToolWindow>(front_end, *module, shot.open_number, shot.open_text);
    } catch (const std::exception& e) {
      c_.err << "kova-host: " << e.what() << "\n";
      return -1;
    }
    if (tool->is_closed() || !tool->view()) {
      c_.err << "kova-host: " << shot.window << " closed as it opened\n";
      return -1;
    }
    if (tool->window().controls().empty()) {
      c_.err << "skipped " << shot.window << ": the window has no controls yet\n";
      return 0;
    }
    if (!save(*tool->view(), file)) return -1;
    // A picture is also the check that every text fits its field.
    auto clipped = clipped_texts(*tool->view());
    for (const auto& t : clipped)
      c_.err << "clipped in " << shot.window << ": " << t.control << " \"" << t.text << "\"\n";
    return clipped.empty() ? 1 : -1;
  }

  int take_launcher(QtFrontEnd& front_end, const std::string& file) {
    const host::Logon& l = session_.logon();
    Launcher launcher(
        front_end, modules_,
        "Logged on" + (l.user.empty() ? QString() : " as " + text_of(l.user)) + " to " + text_of(l.db_url),
        session_.engine_has_accounts());
    launcher.show();
    return save(launcher, file) ? 1 : -1;
  }

 private:
  bool save(QWidget& window, const std::string& file) {
    if (!picture_of(window).save(text_of(file), "PNG")) {
      c_.err << "kova-host: cannot write " << file << "\n";
      return false;
    }
    c_.out << file << "\n";
    return true;
  }

  host::CommandContext& c_;
  host::Session session_;
  host::Modules modules_;
};

int take_all(host::CommandContext& c, const std::vector<Shot>& shots, const std::vector<std::string>& files) {
  // The same pictures on every machine; QT_QPA_PLATFORM=xcb renders under Xvfb instead.
  if (!std::getenv("QT_QPA_PLATFORM")) use_offscreen_platform();
  application();
  Photographer photographer(c);
  if (!photographer.log_on()) return 1;
  QtFrontEnd front_end;
  int failed = 0;
  for (std::size_t i = 0; i < shots.size(); ++i) failed += photographer.take(front_end, shots[i], files[i]) < 0;
  return failed ? 1 : 0;
}

}  // namespace

int run_screenshot(host::CommandContext& c) {
  const auto& w = c.words;
  Shot shot;
  bool ok = w.size() == 3 || (w.size() == 5 && (w[2] == "number" || w[2] == "text"));
  if (ok) {
    shot.window = w[1];
    if (w.size() == 5 && w[2] == "number") {
      char* end = nullptr;
      shot.open_number = std::strtod(w[3].c_str(), &end);
      ok = end && *end == '\0' && !w[3].empty();
    }
    if (w.size() == 5 && w[2] == "text") shot.open_text = w[3];
  }
  if (!ok) {
    c.err << "kova-host: screenshot WINDOW [number N | text T] FILE.png\n";
    return 2;
  }
  return take_all(c, {shot}, {w.back()});
}

int run_screens(host::CommandContext& c) {
  // A fixed date keeps the dated names some windows show the same from run to run.
  std::optional<Date> today = c.words.size() == 3 ? Date::parse(c.words[2]) : std::nullopt;
  if (c.words.size() < 2 || c.words.size() > 3 || (c.words.size() == 3 && !today)) {
    c.err << "kova-host: screens FOLDER [YYYY-MM-DD]\n";
    return 2;
  }
  if (today) os::set_today(today);
  QDir().mkpath(text_of(c.words[1]));
  std::vector<Shot> shots = {{"launcher", {}, {}, true}};
  std::vector<std::string> files = {c.words[1] + "/launcher.png"};
  host::Modules modules;
  for (const auto& e : modules.launcher_entries()) {
    shots.push_back({e.window, e.open_number, e.open_text});
    files.push_back(c.words[1] + "/" + picture_name(e.window, e.open_number, e.open_text));
  }
  return take_all(c, shots, files);
}

}  // namespace kova::qt
