// What a screen-share test reads inside a page, installed before the interface loads: the peer
// connections the page makes, the picture of the share view's video element, and the video it
// sends and receives as WebRTC counts it.

export function installScreenProbe() {
  const connections = [];
  const Native = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      connections.push(this);
    }
  };
  const open = () => connections.filter((pc) => pc.connectionState !== 'closed');
  window.screenProbe = {
    /** The share view's current frame: its size, mean brightness (0–255) and share of pixels not black, or null. */
    frame() {
      const video = document.querySelector('video[data-share-video]');
      if (!video || video.videoWidth === 0) return null;
      const canvas = document.createElement('canvas');
      canvas.width = 160;
      canvas.height = 90;
      const context = canvas.getContext('2d');
      context.drawImage(video, 0, 0, canvas.width, canvas.height);
      const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
      let sum = 0;
      let lit = 0;
      for (let i = 0; i < data.length; i += 4) {
        const level = (data[i] + data[i + 1] + data[i + 2]) / 3;
        sum += level;
        if (level > 8) lit += 1;
      }
      const pixels = data.length / 4;
      return { width: video.videoWidth, height: video.videoHeight, brightness: sum / pixels, lit: lit / pixels };
    },
    /** Every video sender with a track: its encodings' limits and the track's content hint. */
    sentVideo() {
      return open().flatMap((pc) =>
        pc
          .getSenders()
          .filter((sender) => sender.track?.kind === 'video')
          .map((sender) => ({
            contentHint: sender.track.contentHint,
            settings: sender.track.getSettings(),
            encodings: sender
              .getParameters()
              .encodings.map((e) => ({ rid: e.rid, maxBitrate: e.maxBitrate, maxFramerate: e.maxFramerate, active: e.active })),
          })),
      );
    },
    /** The sent video layers: frames encoded so far, their size, and what limits their quality. */
    async sentStats() {
      const out = [];
      for (const pc of open()) {
        const stats = await pc.getStats();
        stats.forEach((entry) => {
          if (entry.type === 'outbound-rtp' && entry.kind === 'video') {
            out.push({
              rid: entry.rid,
              framesEncoded: entry.framesEncoded ?? 0,
              width: entry.frameWidth,
              height: entry.frameHeight,
              limitedBy: entry.qualityLimitationReason,
            });
          }
        });
      }
      return out;
    },
    /** The received video streams: frames decoded so far, and the size of the last one. */
    async receivedVideo() {
      const out = [];
      for (const pc of open()) {
        const stats = await pc.getStats();
        stats.forEach((entry) => {
          if (entry.type === 'inbound-rtp' && entry.kind === 'video') {
            out.push({
              framesDecoded: entry.framesDecoded ?? 0,
              width: entry.frameWidth,
              height: entry.frameHeight,
              at: entry.timestamp,
            });
          }
        });
      }
      return out;
    },
  };
}
