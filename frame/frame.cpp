// The application object and the host contract the tools use: the session, message, f_center_screen.
#include "frame/frame.h"

#include <algorithm>

namespace kova::frame {

// Holds the state the tools share in a single Host record, built at the first call of host(). The
// accessors read that record at each call, so the host must set the session and the running
// application first; without them tran_orcl() and message() raise error 502.
Application::Application(std::string name) : appname(std::move(name)) {
  message = std::make_unique<Message>();
  sqlca = std::make_unique<sql::Transaction>();
  sqlda = std::make_unique<DynamicDescriptionArea>();
  sqlsa = std::make_unique<DynamicStagingArea>();
  error = std::make_unique<ErrorObject>();
}

Application::~Application() {
  // Reset by hand because members left to themselves would go in reverse order of declaration,
  // error first.
  sqlca.reset();
  sqlda.reset();
  sqlsa.reset();
  error.reset();
  message.reset();
  // Another application registered since then keeps its place.
  if (host().application == this) host().application = nullptr;
}

Host& host() {
  static Host h;
  return h;
}

sql::Transaction& tran_orcl() {
  if (!host().tran_orcl) throw ui::RuntimeError(502, "null object reference: tran_orcl");
  return *host().tran_orcl;
}

const std::string& usr_name() { return host().usr_name; }
const std::string& usr_pass() { return host().usr_pass; }
const std::string& cnt_string() { return host().cnt_string; }

Message& message() {
  Application* app = host().application;
  if (!app || !app->message) throw ui::RuntimeError(502, "null object reference: message");
  return *app->message;
}

void f_center_screen(ui::Window& window) {
  if (host().center_screen) {
    host().center_screen(window);
    return;
  }
  // Without a screen, centre on the usual 1024 x 768 desktop in layout units.
  constexpr int kScreenWidth = 1024 * 9 / 2, kScreenHeight = 768 * 4;
  // A 2926 x 1917 window on the 4608 x 3072 desktop lands at 841, 577; a larger one starts at 0.
  window.style.rect.x = std::max(0, (kScreenWidth - window.style.rect.width) / 2);
  window.style.rect.y = std::max(0, (kScreenHeight - window.style.rect.height) / 2);
  window.notify(nullptr);
}

}  // namespace kova::frame
