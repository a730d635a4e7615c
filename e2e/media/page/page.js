// The real livekit-client in a page the tests drive: join, publish, and measure what arrives.
/* global LivekitClient */
(() => {
  const { Room, RoomEvent, Track } = LivekitClient;
  const state = { room: null, events: [], remote: new Map(), audioContext: null };
  const log = (type, detail) => state.events.push({ type, at: performance.now(), ...detail });

  function watchAudio(identity, track, source) {
    const element = track.attach();
    element.muted = true; // only analysed; Chromium feeds Web Audio only while an element plays it
    document.body.append(element);
    const context = (state.audioContext ??= new AudioContext());
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0;
    context.createMediaStreamSource(new MediaStream([track.mediaStreamTrack])).connect(analyser);
    state.remote.set(`${identity}:${source}`, { analyser, element, track });
  }

  function watchVideo(identity, track, source) {
    const element = track.attach();
    element.muted = true;
    element.autoplay = true;
    document.body.append(element);
    state.remote.set(`${identity}:${source}`, { element, track });
  }

  // The moment the signal socket opened, for the join figure.
  const NativeWebSocket = window.WebSocket;
  window.WebSocket = class extends NativeWebSocket {
    constructor(...args) {
      super(...args);
      this.addEventListener('open', () => log('socketOpen', {}));
    }
  };
  const now = () => performance.timeOrigin + performance.now();

  window.media = {
    events: () => state.events,
    async join(url, token, roomOptions = {}) {
      const room = new Room({ dynacast: true, adaptiveStream: false, ...roomOptions });
      state.room = room;
      room
        .on(RoomEvent.ParticipantConnected, (p) => log('participantConnected', { identity: p.identity }))
        .on(RoomEvent.ParticipantDisconnected, (p) => log('participantDisconnected', { identity: p.identity }))
        .on(RoomEvent.TrackMuted, (pub, p) => log('trackMuted', { identity: p.identity, source: pub.source }))
        .on(RoomEvent.TrackUnmuted, (pub, p) => log('trackUnmuted', { identity: p.identity, source: pub.source }))
        .on(RoomEvent.TrackUnpublished, (pub, p) => log('trackUnpublished', { identity: p.identity, source: pub.source }))
        .on(RoomEvent.ActiveSpeakersChanged, (speakers) => log('speakers', { identities: speakers.map((s) => s.identity) }))
        .on(RoomEvent.Disconnected, (reason) => log('disconnected', { reason }))
        .on(RoomEvent.SignalReconnecting, () => log('signalReconnecting', {}))
        .on(RoomEvent.Reconnecting, () => log('reconnecting', {}))
        .on(RoomEvent.Reconnected, () => log('reconnected', {}))
        .on(RoomEvent.DataReceived, (payload, participant, kind, topic) =>
          log('data', { text: new TextDecoder().decode(payload), from: participant?.identity ?? null, kind, topic }),
        )
        .on(RoomEvent.TrackSubscribed, (track, pub, p) => {
          log('trackSubscribed', { identity: p.identity, source: pub.source, kind: track.kind });
          if (track.kind === Track.Kind.Audio) watchAudio(p.identity, track, pub.source);
          else watchVideo(p.identity, track, pub.source);
        });
      await room.connect(url, token);
      return { identity: room.localParticipant.identity, others: [...room.remoteParticipants.keys()] };
    },
    async publishMicrophone() {
      await state.room.localParticipant.setMicrophoneEnabled(
        true,
        { autoGainControl: false, echoCancellation: false, noiseSuppression: false, channelCount: 1 },
        { dtx: true, name: 'microphone' },
      );
    },
    async publishData(text, reliable, options = {}) {
      await state.room.localParticipant.publishData(new TextEncoder().encode(text), { reliable, ...options });
    },
    received() {
      return state.events.filter((e) => e.type === 'data');
    },
    async setMicrophone(enabled) {
      await state.room.localParticipant.setMicrophoneEnabled(enabled);
    },
    async shareScreen(width, height, publishOptions = {}) {
      const publication = await state.room.localParticipant.setScreenShareEnabled(
        true,
        { audio: false, resolution: { width, height, frameRate: 30 }, contentHint: 'detail' },
        publishOptions,
      );
      const settings = publication.track.mediaStreamTrack.getSettings();
      return { width: settings.width, height: settings.height };
    },
    // Switches one simulcast layer of the own screen share on or off, as the encoder does by itself
    // when bandwidth or CPU runs short.
    async setScreenLayerActive(rid, active) {
      const publication = state.room.localParticipant.getTrackPublication(Track.Source.ScreenShare);
      const sender = publication.track.sender;
      const parameters = sender.getParameters();
      const encoding = parameters.encodings.find((e) => e.rid === rid);
      if (!encoding) throw new Error(`no layer ${rid} in ${JSON.stringify(parameters.encodings)}`);
      encoding.active = active;
      await sender.setParameters(parameters);
      return parameters.encodings.map((e) => ({ rid: e.rid, active: e.active }));
    },
    // Frames the browser decoded of a remote video track, and their size.
    async decodedFrames(key) {
      const entry = state.remote.get(key);
      const report = await entry?.track?.receiver?.getStats();
      let result = null;
      report?.forEach((item) => {
        if (item.type === 'inbound-rtp' && item.kind === 'video') {
          result = { decoded: item.framesDecoded ?? 0, width: item.frameWidth, height: item.frameHeight };
        }
      });
      return result;
    },
    // Energy at one frequency, in dB, of a remote audio track.
    toneLevel(key, frequency) {
      const entry = state.remote.get(key);
      if (!entry) return -Infinity;
      const { analyser } = entry;
      const bins = new Float32Array(analyser.frequencyBinCount);
      analyser.getFloatFrequencyData(bins);
      const bin = Math.round((frequency / analyser.context.sampleRate) * analyser.fftSize);
      return Math.max(bins[bin - 1], bins[bin], bins[bin + 1]);
    },
    // Size of the remote video and the mean brightness of a downscaled frame.
    videoFrame(key) {
      const entry = state.remote.get(key);
      if (!entry || entry.element.videoWidth === 0) return null;
      const { element } = entry;
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 36;
      const context = canvas.getContext('2d');
      context.drawImage(element, 0, 0, 64, 36);
      const { data } = context.getImageData(0, 0, 64, 36);
      let sum = 0;
      for (let i = 0; i < data.length; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
      return { width: element.videoWidth, height: element.videoHeight, brightness: sum / (data.length * 0.75) };
    },
    // The codec the browser decodes a remote track with.
    async receivedCodec(key) {
      const entry = state.remote.get(key);
      const report = await entry?.track?.receiver?.getStats();
      let mimeType = null;
      report?.forEach((item) => {
        if (item.type === 'codec' && (item.mimeType.startsWith('video/') || item.mimeType.startsWith('audio/'))) {
          mimeType ??= item.mimeType;
        }
      });
      return mimeType;
    },
    // A microphone made of a silent oscillator that `click` turns on for 30 ms.
    async publishClickTrack() {
      const context = (state.audioContext ??= new AudioContext());
      const oscillator = context.createOscillator();
      oscillator.frequency.value = 1000;
      const gate = context.createGain();
      gate.gain.value = 0;
      const out = context.createMediaStreamDestination();
      oscillator.connect(gate).connect(out);
      oscillator.start();
      state.gate = gate;
      await state.room.localParticipant.publishTrack(out.stream.getAudioTracks()[0], {
        source: Track.Source.Microphone,
        name: 'microphone',
        dtx: true,
      });
    },
    click() {
      const at = now();
      state.gate.gain.setValueAtTime(1, state.gate.context.currentTime);
      state.gate.gain.setValueAtTime(0, state.gate.context.currentTime + 0.03);
      return at;
    },
    // Resolves with the time the remote track's level first rises above `threshold` (linear RMS).
    onset(key, threshold = 0.05, timeout = 5000) {
      const { analyser } = state.remote.get(key);
      const samples = new Float32Array(analyser.fftSize);
      const started = now();
      return new Promise((resolve) => {
        const poll = () => {
          analyser.getFloatTimeDomainData(samples);
          let sum = 0;
          for (const v of samples) sum += v * v;
          if (Math.sqrt(sum / samples.length) > threshold) return resolve(now());
          if (now() - started > timeout) return resolve(null);
          setTimeout(poll, 1);
        };
        poll();
      });
    },
    // Resolves with the time the first RTP packet of a remote track was seen (polled every 2 ms).
    firstPacket(key, timeout = 10000) {
      const started = now();
      return new Promise((resolve) => {
        const poll = () => {
          const entry = state.remote.get(key);
          const receiver = entry?.track?.receiver;
          if (receiver && receiver.getSynchronizationSources().length > 0) return resolve(now());
          if (now() - started > timeout) return resolve(null);
          setTimeout(poll, 2);
        };
        poll();
      });
    },
    socketOpenedAt() {
      const event = state.events.find((e) => e.type === 'socketOpen');
      return event ? performance.timeOrigin + event.at : null;
    },
    // Packets received and lost over every remote track.
    async inboundTotals() {
      let received = 0;
      let lost = 0;
      for (const { track } of state.remote.values()) {
        const report = await track?.receiver?.getStats();
        report?.forEach((entry) => {
          if (entry.type === 'inbound-rtp') {
            received += entry.packetsReceived ?? 0;
            lost += entry.packetsLost ?? 0;
          }
        });
      }
      return { received, lost, tracks: state.remote.size };
    },
    // What the browser reports of its own sending, per outgoing stream.
    async senderStats() {
      const rows = [];
      for (const publication of state.room.localParticipant.trackPublications.values()) {
        const report = await publication.track?.sender?.getStats();
        report?.forEach((entry) => {
          if (entry.type === 'outbound-rtp' || entry.type === 'candidate-pair') {
            rows.push({
              type: entry.type,
              rid: entry.rid,
              width: entry.frameWidth,
              limitation: entry.qualityLimitationReason,
              bytes: entry.bytesSent,
              available: entry.availableOutgoingBitrate,
              nominated: entry.nominated,
            });
          }
        });
      }
      return rows;
    },
    async leave() {
      await state.room?.disconnect();
    },
  };
})();
