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
