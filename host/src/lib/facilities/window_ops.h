// The window operations the page may ask for. Failures of these cosmetic operations are
// ignored, so none of them reports one.
#pragma once

namespace mirvest::host::facilities {

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_focused() const = 0;  // the active window of the desktop
  virtual bool is_visible() const = 0;  // shown (it may still be minimised or covered)
  virtual void toggle_maximize() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void show_window() = 0;
  virtual void set_focus() = 0;
  virtual void request_close() = 0;  // the same path as the system's close: the window hides
  virtual void start_dragging() = 0;
  virtual void request_user_attention() = 0;
};

}  // namespace mirvest::host::facilities
