import { formatDateTime } from '../i18n';

/** Two-digit day, short month, hour and minute: how the settings tabs show a time. */
export function settingsTime(value: string): string {
  return formatDateTime(value, { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' });
}
