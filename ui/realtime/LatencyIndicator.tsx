import { useRealtimeStore } from '../state/realtimeStore';
import type { RealtimeStatus } from '../state/records';

export interface LatencyLevel {
  bars: number;
  offline: boolean;
  tooltip: string;
}

/** How many of the four bars light up, and the (always Turkish) tooltip. */
export function latencyLevel(status: RealtimeStatus, latencyMs: number | null): LatencyLevel {
  if (status === 'disconnected' || status === 'error') return { bars: 4, offline: true, tooltip: 'Ping • bağlantı yok' };
  if (status === 'connecting') return { bars: 0, offline: false, tooltip: 'Ping • bağlanıyor' };
  if (latencyMs === null) return { bars: 3, offline: false, tooltip: 'Ping' };
  const tooltip = `Ping • ${latencyMs} ms`;
  if (latencyMs <= 80) return { bars: 4, offline: false, tooltip };
  if (latencyMs <= 140) return { bars: 3, offline: false, tooltip };
  if (latencyMs <= 220) return { bars: 2, offline: false, tooltip };
  return { bars: 1, offline: false, tooltip };
}

export function LatencyIndicator() {
  const status = useRealtimeStore((state) => state.status);
  const latencyMs = useRealtimeStore((state) => state.latencyMs);
  const level = latencyLevel(status, latencyMs);
  return (
    <span className={`latency${level.offline ? ' latency--offline' : ''}`} title={level.tooltip} aria-label={level.tooltip}>
      {[1, 2, 3, 4].map((bar) => (
        <span key={bar} className={`latency__bar${bar <= level.bars ? ' latency__bar--lit' : ''}`} />
      ))}
    </span>
  );
}
