/*
 * Wraps the web view in a frameless window and carries out the window operations asked of it.
 * Requests go through Qt's own calls, and the resulting state comes back through the change and
 * resize events, which emit the signals. Listeners should therefore follow the signals and not
 * assume that a request took effect. They may get the same state twice, since both events report
 * it.
 */
#include "window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

#include "app/identity.h"

namespace mirvest::host::window {

MainWindow::MainWindow(QWebEnginePage& page) : view_(new QWebEngineView(this)) {
  setObjectName(QString::fromLatin1(kMainWindowName));
  setWindowTitle(app::product_name());
  setWindowFlag(Qt::FramelessWindowHint);
  setMinimumSize(kMinimumSize);
  resize(kInitialSize);
  view_->setPage(&page);
  view_->setAcceptDrops(true);
  setCentralWidget(view_);
  // Comes after the view exists, because the handles install themselves on it and on the children
  // it already has.
  resize_handles_ = std::make_unique<ResizeHandles>(*this, *view_);
}

MainWindow::~MainWindow() = default;

bool MainWindow::is_maximized() const { return isMaximized(); }
bool MainWindow::is_minimized() const { return isMinimized(); }
bool MainWindow::is_focused() const { return isActiveWindow(); }
bool MainWindow::is_visible() const { return isVisible(); }

void MainWindow::toggle_maximize() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

void MainWindow::minimize() { showMinimized(); }

// Clears only the minimized bit, so a window that was maximized before comes back maximized.
void MainWindow::unminimize() { setWindowState(windowState() & ~Qt::WindowMinimized); }

void MainWindow::show_window() { show(); }

void MainWindow::set_focus() {
  raise();
  activateWindow();
  // The page takes the keyboard, so that typing goes on where the user was brought back to.
  view_->setFocus();
}

void MainWindow::request_close() { close(); }

void MainWindow::start_dragging() {
  // There is no native window handle until the window has been created, and then there is nothing
  // to move.
  if (windowHandle() != nullptr) windowHandle()->startSystemMove();
}

void MainWindow::request_user_attention() { QApplication::alert(this); }

// Ignoring the event keeps Qt from closing the window; hiding it instead lets show_main_window
// bring the same page back.
void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    emit state_changed(isMaximized(), isMinimized());
  } else if (event->type() == QEvent::ActivationChange) {
    emit focus_changed(isActiveWindow());
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Without a window manager nothing holds the minimum size against another client's resize.
  if (!isMinimized() && (width() < minimumWidth() || height() < minimumHeight())) {
    // Runs from the event loop, after this resize has been dealt with, not nested inside it. Only
    // the short side grows: 1000x500 becomes 1000x600 with the 900x600 minimum. The resize event
    // that follows meets the minimum, so the correction does not repeat.
    QTimer::singleShot(0, this, [this] { resize(size().expandedTo(minimumSize())); });
  }
  emit state_changed(isMaximized(), isMinimized());
}

void show_main_window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Found by object name, so callers need no pointer to the window.
    if (widget->objectName() != QLatin1String(kMainWindowName)) continue;
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    // Only a MainWindow can also pass the keyboard to its page; another widget of that name is
    // just raised and activated.
    if (auto* window = qobject_cast<MainWindow*>(widget)) {
      window->set_focus();
    } else {
      widget->raise();
      widget->activateWindow();
    }
    return;
  }
}

}  // namespace mirvest::host::window
