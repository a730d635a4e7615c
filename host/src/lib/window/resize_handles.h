// Edge and corner handles for the frameless window: the window manager draws no borders, so a
// press near an edge of the web view starts the system's own resize.
#pragma once

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace mirvest::host::window {

// The edges within `border` pixels of `pos` in a window of `size`.
Qt::Edges edges_at(const QSize& size, const QPoint& pos, int border);

class ResizeHandles : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBorder = 6;

  // Watches `surface` and every widget created under it later (the web view builds its render
  // widget lazily); resizes `window`.
  ResizeHandles(QWidget& window, QWidget& surface);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget& widget);
  Qt::Edges active_edges(const QPointF& global_pos) const;
  void show_cursor(QWidget& widget, Qt::Edges edges);
  void restore_cursor();

  QWidget& window_;
  QPointer<QWidget> cursor_widget_;
  std::optional<QCursor> saved_cursor_;  // the widget's cursor before the handle took over
};

}  // namespace mirvest::host::window
