#include "common/clock.h"

#include <QDateTime>

namespace mirvest::service::common {

qint64 SystemClock::now_millis() const { return QDateTime::currentMSecsSinceEpoch(); }

QString iso_time(qint64 millis) {
  // Years 1970 to 9999 are written here: the general formatting costs more than the reads behind
  // a list of a thousand members. Other years keep its own forms.
  constexpr qint64 kDay = 86'400'000;
  constexpr qint64 kYear10000 = 253'402'300'800'000;
  if (millis < 0 || millis >= kYear10000) {
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(Qt::ISODateWithMs);
  }
  // The civil date of a day count (March-based years of 400-year eras).
  const qint64 z = millis / kDay + 719'468;
  const qint64 era = z / 146'097;
  const qint64 day_of_era = z - era * 146'097;
  const qint64 year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const qint64 day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const qint64 month_index = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  const qint64 of_day = millis % kDay;
  const int fields[] = {year,
                        month,
                        day,
                        static_cast<int>(of_day / 3'600'000),
                        static_cast<int>(of_day / 60'000 % 60),
                        static_cast<int>(of_day / 1000 % 60),
                        static_cast<int>(of_day % 1000)};
  const int widths[] = {4, 2, 2, 2, 2, 2, 3};
  const char after[] = {'-', '-', 'T', ':', ':', '.', 'Z'};
  QChar text[24];
  int at = 0;
  for (int i = 0; i < 7; ++i) {
    int value = fields[i];
    for (int digit = widths[i] - 1; digit >= 0; --digit) {
      text[at + digit] = QChar(u'0' + value % 10);
      value /= 10;
    }
    at += widths[i];
    text[at++] = QChar(after[i]);
  }
  return QString(text, at);
}

}  // namespace mirvest::service::common
