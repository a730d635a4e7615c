#include "app/heap_trim.h"

#include <QTimer>
#include <QWebEnginePage>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirvest::host::app {

void keep_large_blocks_apart() {
#if defined(__GLIBC__)
  // The library's own starting value; fixing it turns the raising off.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void trim_heap_after_first_load(QWebEnginePage& page, int delay_ms) {
  QObject::connect(
      &page, &QWebEnginePage::loadFinished, &page,
      [&page, delay_ms](bool) {
        QTimer::singleShot(delay_ms, &page, [] {
#if defined(__GLIBC__)
          malloc_trim(0);
#endif
        });
      },
      Qt::SingleShotConnection);
}

}  // namespace mirvest::host::app
