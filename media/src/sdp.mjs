// The few facts the server needs from a client's session description, per media section.

/**
 * @param {string} sdp
 * @returns {{ mid: string, kind: string, direction: string, trackId: string, port: number }[]}
 */
export function mediaSections(sdp) {
  const sections = [];
  let current = null;
  for (const line of sdp.split(/\r?\n/)) {
    if (line.startsWith('m=')) {
      const [kind, port] = line.slice(2).split(' ');
      current = { mid: '', kind, direction: 'sendrecv', trackId: '', port: Number(port) };
      sections.push(current);
    } else if (current) {
      if (line.startsWith('a=mid:')) current.mid = line.slice(6).trim();
      else if (line.startsWith('a=msid:')) current.trackId = line.slice(7).trim().split(' ')[1] ?? '';
      else if (/^a=(sendrecv|sendonly|recvonly|inactive)$/.test(line)) current.direction = line.slice(2);
    }
  }
  return sections;
}

/** Whether a section still carries media from the client. */
export function isSending(section) {
  return section.port !== 0 && (section.direction === 'sendonly' || section.direction === 'sendrecv');
}

/**
 * Moves a codec to the front of the media sections named in `wanted` (mid → codec name).
 * @param {string} sdp
 * @param {Map<string, string>} wanted
 */
export function preferCodecs(sdp, wanted) {
  if (wanted.size === 0) return sdp;
  const lines = sdp.split('\r\n');
  let start = -1;
  const sections = [];
  lines.forEach((line, index) => {
    if (line.startsWith('m=')) {
      if (start >= 0) sections.push([start, index]);
      start = index;
    }
  });
  if (start >= 0) sections.push([start, lines.length]);
  for (const [from, to] of sections) {
    const body = lines.slice(from, to);
    const mid = body.find((line) => line.startsWith('a=mid:'))?.slice(6);
    const name = wanted.get(mid)?.toLowerCase();
    if (!name) continue;
    const first = body
      .filter((line) => line.startsWith('a=rtpmap:'))
      .map((line) => line.slice(9).split(' '))
      .find(([, encoding]) => encoding.split('/')[0].toLowerCase() === name)?.[0];
    if (!first) continue;
    const [m, port, proto, ...payloadTypes] = lines[from].split(' ');
    lines[from] = [m, port, proto, first, ...payloadTypes.filter((pt) => pt !== first)].join(' ');
  }
  return lines.join('\r\n');
}
