#include "app/heap_trim.h"

#include <QTimer>
#include <QWebEnginePage>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirvest::host::app {

void trim_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void keep_large_blocks_apart() {
#if defined(__GLIBC__)
  // The library's own starting value; fixing it turns the raising off.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void trim_heap_after_first_load(QObject& page, int delay_ms) {
  auto* web_page = qobject_cast<QWebEnginePage*>(&page);
  if (web_page == nullptr) return;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(web_page, &QWebEnginePage::loadFinished, web_page,
                                 [connection, web_page, delay_ms](bool) {
                                   QObject::disconnect(*connection);
                                   QTimer::singleShot(delay_ms, web_page, [] { trim_heap(); });
                                 });
}

}  // namespace mirvest::host::app
