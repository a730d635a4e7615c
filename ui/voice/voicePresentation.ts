import type { ConnectionQuality } from '../state/records';

const AVATAR_COLOURS = ['#4b8eff', '#5a78c9', '#3f567a', '#6f88c9', '#44629d', '#516ca8'];

/** A stable colour per user for avatars without a picture. */
export function avatarColour(userId: string): string {
  let hash = 0;
  for (let i = 0; i < userId.length; i += 1) hash = userId.charCodeAt(i) + ((hash | 0) << 5) - hash;
  return AVATAR_COLOURS[Math.abs(hash) % AVATAR_COLOURS.length];
}

export interface QualityBadge {
  bars: number;
  tone: 'neutral' | 'good' | 'offline';
  title: string;
}

// These tooltips are Turkish in both interface languages.
export function qualityBadge(
  session: { active: boolean; connecting: boolean; conversation: boolean },
  quality: ConnectionQuality,
): QualityBadge {
  if (!session.active) return { bars: 0, tone: 'neutral', title: 'Ses sunucusu • bağlı değil' };
  if (session.connecting) return { bars: 0, tone: 'neutral', title: 'Ses sunucusu • bağlanıyor' };
  const name = session.conversation ? 'Sesli sohbet' : 'Ses sunucusu';
  switch (quality) {
    case 'excellent':
      return { bars: 4, tone: 'good', title: `${name} • çok iyi` };
    case 'good':
      return { bars: 3, tone: 'good', title: `${name} • iyi` };
    case 'poor':
      return { bars: 2, tone: 'good', title: `${name} • zayıf` };
    case 'lost':
      return { bars: 4, tone: 'offline', title: `${name} • bağlantı koptu` };
    default:
      return { bars: 1, tone: 'neutral', title: `${name} • ölçülüyor` };
  }
}
