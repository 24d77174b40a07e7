// Events: triggered and posted handlers, dispatch levels and the pointer after the outermost one.
#include <algorithm>
#include <deque>

#include "runtime/data/text_case.h"
#include "runtime/ui/ui.h"

namespace kova::ui {

namespace {

struct Posted {
  EventTarget* target;
  Window* window;
  std::string event;
};

std::deque<Posted> g_posted;
int g_dispatch_depth = 0;
FrontEnd* g_front_end = nullptr;

// One level of dispatch; whatever ends the outermost handler, even a failure
// of the front end that is not a runtime error, the level is left again and
// the pointer is the arrow.
class DispatchLevel {
 public:
  DispatchLevel() { ++g_dispatch_depth; }
  ~DispatchLevel() {
    if (--g_dispatch_depth == 0) show_arrow();
  }
  bool outermost() const { return g_dispatch_depth == 1; }
  static void show_arrow() {
    if (pointer() != Pointer::Arrow) set_pointer(Pointer::Arrow);
  }
};

void run_handler(const std::function<void()>& work) {
  DispatchLevel level;
  try {
    work();
  } catch (const RuntimeError& e) {
    // The handler has ended: its report is not shown under the hourglass.
    if (level.outermost()) DispatchLevel::show_arrow();
    if (g_front_end) g_front_end->runtime_error(e);
  }
}

}  // namespace

void EventTarget::on(const std::string& event, Handler handler) { handlers_[folded_case(event)] = std::move(handler); }

bool EventTarget::has_handler(const std::string& event) const { return handlers_.count(folded_case(event)) > 0; }

int EventTarget::trigger_event(const std::string& event) { return trigger_event(Event{event}); }

int EventTarget::trigger_event(Event event) {
  auto it = handlers_.find(folded_case(event.name));
  if (it == handlers_.end()) return -1;
  if (!event.control) event.control = dynamic_cast<Control*>(this);
  // Copy: the handler may replace itself or close the window.
  Handler h = it->second;
  h(event);
  return 1;
}

int EventTarget::post_event(const std::string& event) {
  Window& w = owning_window();
  if (w.is_closed()) return -1;
  g_posted.push_back({this, &w, event});
  return 1;
}

void forget_posts_of(Window* window) {
  g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), [&](const Posted& p) { return p.window == window; }),
                 g_posted.end());
}

std::size_t pending_posts() { return g_posted.size(); }

void dispatch(const std::function<void()>& work) {
  const bool outermost = g_dispatch_depth == 0;
  run_handler(work);
  if (!outermost) return;
  while (!g_posted.empty()) {
    Posted p = g_posted.front();
    g_posted.pop_front();
    if (p.window->is_closed()) continue;
    run_handler([&] { p.target->trigger_event(p.event); });
  }
}

void set_front_end(FrontEnd* front_end) { g_front_end = front_end; }
FrontEnd* front_end() { return g_front_end; }

static int show_box(const MessageBoxRequest& r) {
  if (!g_front_end) throw RuntimeError(-1, "no front end to show a message box");
  return g_front_end->message_box(r);
}

int message_box(const std::string& title, const std::string& text) {
  return show_box({title, text, MessageBoxRequest::Kind::Information, 1});
}

int question_box(const std::string& title, const std::string& text, int default_button) {
  return show_box({title, text, MessageBoxRequest::Kind::Question, default_button});
}

void keep_painting() {
  if (g_front_end) g_front_end->keep_painting();
}

}  // namespace kova::ui
