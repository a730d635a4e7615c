// Which simulcast layer of a video publication to forward, and where a forwarded stream may switch
// to another layer. A publisher's encoder can stop a layer at any time (bandwidth or CPU limits
// switch the top one off first) while the others go on, so the choice follows what actually
// arrives, not what was announced.

/** A layer counts as flowing when this many packets of media arrived within the window. */
export const LAYER_WINDOW_MS = 1000;
export const FLOWING_PACKETS = 3;
/**
 * A layer above the forwarded one must have flowed this long before the stream moves up to it:
 * every switch costs the publisher a key frame, and an encoder short of CPU sends its top layer
 * in fits and starts, which would otherwise pull the stream up and down every second.
 */
export const SETTLE_MS = 2000;

const ridRank = { q: 0, h: 1, f: 2, '': 3 };
export const rankOf = (rid) => ridRank[rid] ?? -1;

/** The arrival times of one layer's recent media packets. */
export class LayerActivity {
  constructor() {
    this.arrivals = [];
    this.head = 0;
    this.runStart = 0;
  }

  seen(at) {
    const last = this.arrivals[this.arrivals.length - 1];
    if (last === undefined || at - last > LAYER_WINDOW_MS) this.runStart = at;
    this.arrivals.push(at);
    this.prune(at);
  }

  prune(now) {
    while (this.head < this.arrivals.length && this.arrivals[this.head] <= now - LAYER_WINDOW_MS) this.head += 1;
    if (this.head > 256) {
      this.arrivals = this.arrivals.slice(this.head);
      this.head = 0;
    }
  }

  /** Packets within the window before `now`. */
  recent(now) {
    this.prune(now);
    return this.arrivals.length - this.head;
  }

  /** How long the current uninterrupted run of packets has lasted, or -1 when it is over. */
  flowingFor(now) {
    const last = this.arrivals[this.arrivals.length - 1];
    if (last === undefined || now - last > LAYER_WINDOW_MS) return -1;
    return now - this.runStart;
  }
}

/**
 * The layer to forward: the highest one that is flowing. Until something is forwarded any packet
 * counts, so that the first picture goes out at once. A layer above a forwarded layer that still
 * flows must have settled first, so that a top layer sending in fits and starts does not pull the
 * stream up and down. With nothing flowing the choice stays.
 * @param {Map<string, LayerActivity>} layers by rid
 * @param {string | null} current the rid forwarded now
 * @param {number} now
 * @returns {string | null}
 */
export function chooseLayer(layers, current, now) {
  const flowing = (activity) => activity.recent(now) >= (current === null ? 1 : FLOWING_PACKETS);
  const currentFlows = current !== null && layers.has(current) && flowing(layers.get(current));
  const ranked = [...layers.entries()].sort(([a], [b]) => rankOf(b) - rankOf(a));
  for (const [rid, activity] of ranked) {
    if (!flowing(activity)) continue;
    if (currentFlows && rankOf(rid) > rankOf(current) && activity.flowingFor(now) < SETTLE_MS) continue;
    return rid;
  }
  return current;
}

/**
 * Whether an RTP payload begins a key frame, the only place a decoder can join a stream.
 * @param {string} codec 'vp8' or 'h264'
 * @param {Uint8Array} payload
 */
export function startsKeyframe(codec, payload) {
  if (codec === 'vp8') return vp8StartsKeyframe(payload);
  if (codec === 'h264') return h264StartsKeyframe(payload);
  return false;
}

function vp8StartsKeyframe(payload) {
  if (payload.length < 1) return false;
  const first = payload[0];
  const extended = (first & 0x80) !== 0;
  const start = (first & 0x10) !== 0;
  const partition = first & 0x07;
  if (!start || partition !== 0) return false;
  let offset = 1;
  if (extended) {
    if (payload.length < 2) return false;
    const flags = payload[1];
    offset = 2;
    if (flags & 0x80) {
      if (payload.length <= offset) return false;
      offset += payload[offset] & 0x80 ? 2 : 1; // picture id, 15 or 7 bits
    }
    if (flags & 0x40) offset += 1; // TL0PICIDX
    if (flags & 0x30) offset += 1; // TID / KEYIDX
  }
  // The frame header's first bit is 0 for a key frame.
  return payload.length > offset && (payload[offset] & 0x01) === 0;
}

// An H.264 key frame starts with its parameter sets (the browser sends them in front of every IDR
// picture); joining at the IDR slice itself would leave the decoder without the new layer's size.
const SPS = 7;

function h264StartsKeyframe(payload) {
  if (payload.length < 1) return false;
  const type = payload[0] & 0x1f;
  if (type === SPS) return true;
  if (type === 24) {
    // STAP-A: several units, each after a 16-bit size.
    for (let offset = 1; offset + 2 < payload.length; ) {
      const size = (payload[offset] << 8) | payload[offset + 1];
      const unit = payload[offset + 2] & 0x1f;
      if (unit === SPS) return true;
      offset += 2 + size;
    }
    return false;
  }
  if (type === 28 && payload.length > 1) {
    // FU-A: the first fragment of a unit carries the start bit and the unit's own type.
    return (payload[1] & 0x80) !== 0 && (payload[1] & 0x1f) === SPS;
  }
  return false;
}
