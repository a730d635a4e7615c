// The one window, "main": frameless, showing the interface's page. A close request only hides
// it; the process and the page go on.
#pragma once

#include <QMainWindow>
#include <QWebEngineView>
#include <memory>

#include "facilities/window_ops.h"
#include "window/resize_handles.h"

namespace mirvest::host::window {

inline constexpr char kMainWindowName[] = "main";
inline constexpr QSize kInitialSize{1280, 800};
inline constexpr QSize kMinimumSize{900, 600};

class MainWindow : public QMainWindow, public facilities::WindowOps {
  Q_OBJECT
 public:
  // The page must outlive the window.
  explicit MainWindow(QWebEnginePage& page);
  ~MainWindow() override;

  QWebEngineView& view() { return *view_; }

  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_focused() const override;
  bool is_visible() const override;
  void toggle_maximize() override;
  void minimize() override;
  void unminimize() override;
  void show_window() override;
  void set_focus() override;
  void request_close() override;
  void start_dragging() override;
  void request_user_attention() override;

 signals:
  void state_changed(bool maximized, bool minimized);
  void focus_changed(bool focused);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWebEngineView* view_;  // owned by this window as its central widget
  std::unique_ptr<ResizeHandles> resize_handles_;
};

// Finds the window "main" and brings it to the user: un-minimize, show, focus. Each step may
// fail without stopping the next; without the window it does nothing.
void show_main_window();

}  // namespace mirvest::host::window
