// The floor the desktop host's start-up and memory are measured against: Qt WebEngine alone, a
// bare web view of the host's window size showing a one-line page that sets the mark the host's
// interface sets at its first render. Built with the project for the benchmarks, never shipped.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1280, 800);
  view.setHtml(QStringLiteral("<script>performance.mark('mirvest:first-render')</script>"));
  view.show();
  return QApplication::exec();
}
