// Rooms, their participants and the forwarding of media between them. Each participant has two
// peer connections, as the client's dual-connection mode expects: one it publishes on (the client
// offers) and one it subscribes on (the server offers).
import { randomBytes } from 'node:crypto';
import {
  JoinResponse,
  LeaveRequest,
  LeaveRequest_Action,
  DisconnectReason,
  ParticipantInfo,
  ParticipantInfo_State,
  ParticipantPermission,
  ParticipantUpdate,
  Pong,
  RequestResponse,
  RequestResponse_Reason,
  Room,
  ServerInfo,
  ServerInfo_Edition,
  SessionDescription,
  SignalResponse,
  SignalTarget,
  SpeakerInfo,
  SpeakersChanged,
  TrackInfo,
  TrackPublishedResponse,
  TrackSource,
  TrackType,
  TrackUnpublishedResponse,
  TrickleRequest,
  MuteTrackRequest,
  Codec,
  DataPacket,
  DataPacket_Kind,
  ReconnectResponse,
} from '@livekit/protocol';
import {
  RTCPeerConnection,
  RTCRtpCodecParameters,
  MediaStreamTrack,
  useSdesMid,
  useAudioLevelIndication,
  useSdesRTPStreamId,
  useRepairedRtpStreamId,
  useTransportWideCC,
} from 'werift';
import { LayerActivity, chooseLayer, startsKeyframe } from './layers.mjs';
import { isSending, mediaSections, preferCodecs } from './sdp.mjs';

export const SERVER_VERSION = '1.9.0';
export const PROTOCOL_VERSION = 16;
const SPEAKER_INTERVAL_MS = 300;
// Mean linear level (from the audio-level header, 0 dBov = 1) above which someone is speaking.
const SPEAKING_LEVEL = 10 ** (-45 / 20);
const KEYFRAME_REQUEST_GAP_MS = 300;
const KEYFRAME_RETRY_MS = 500;
// How long a participant whose signal connection dropped stays in the room for the client to
// resume it (the client's first attempts come within a few seconds).
export const RESUME_WINDOW_MS = 15000;
const LAYER_CHOICE_GAP_MS = 100;

// The client's data channels, on its publisher connection for sending and on its subscriber
// connection (opened by the server) for receiving.
const DATA_CHANNELS = {
  _reliable: { kind: DataPacket_Kind.RELIABLE, options: { ordered: true } },
  _lossy: { kind: DataPacket_Kind.LOSSY, options: { ordered: false, maxRetransmits: 0 } },
};
// What participants send each other; the rest (speaker updates, metrics) is the server's own.
const RELAYED_DATA = new Set([
  'user',
  'chatMessage',
  'rpcRequest',
  'rpcAck',
  'rpcResponse',
  'streamHeader',
  'streamChunk',
  'streamTrailer',
  'encryptedPacket',
]);
// Lossy messages are dropped rather than queued behind a receiver that does not keep up.
const LOSSY_BUFFER_LIMIT = 256 * 1024;
const RELIABLE_WAITING_LIMIT = 1024 * 1024;

const serverInfo = () =>
  new ServerInfo({
    edition: ServerInfo_Edition.Standard,
    version: SERVER_VERSION,
    protocol: PROTOCOL_VERSION,
    region: 'local',
    nodeId: 'local',
  });

const newSid = (prefix) => `${prefix}_${randomBytes(9).toString('base64url')}`;

const opus = () =>
  new RTCRtpCodecParameters({
    mimeType: 'audio/opus',
    clockRate: 48000,
    channels: 2,
    parameters: 'minptime=10;useinbandfec=1;usedtx=1',
    rtcpFeedback: [{ type: 'nack' }],
  });
const videoFeedback = () => [
  { type: 'nack' },
  { type: 'nack', parameter: 'pli' },
  { type: 'ccm', parameter: 'fir' },
  { type: 'transport-cc' },
];
const vp8 = () => new RTCRtpCodecParameters({ mimeType: 'video/VP8', clockRate: 90000, rtcpFeedback: videoFeedback() });
const h264 = (parameters) =>
  new RTCRtpCodecParameters({
    mimeType: 'video/H264',
    clockRate: 90000,
    rtcpFeedback: videoFeedback(),
    parameters: parameters ?? 'level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f',
  });

function peerConfig(options) {
  return {
    codecs: { audio: [opus()], video: [vp8(), h264()] },
    headerExtensions: {
      audio: [useSdesMid(), useAudioLevelIndication()],
      video: [useSdesMid(), useSdesRTPStreamId(), useRepairedRtpStreamId(), useTransportWideCC()],
    },
    iceAdditionalHostAddresses: options.iceHosts,
    iceUseIpv6: false,
    icePortRange: options.icePortRange,
  };
}

/**
 * A peer connection whose close also stops every transport it ever made. When a description moves
 * media sections onto a shared (bundled) transport, or recycles a section, the transport they had
 * is dropped without being stopped, and the connection's own close only stops the transports its
 * sections hold at that moment: the dropped ones would keep their ICE sockets bound for good.
 */
function openPeerConnection(options) {
  const pc = new RTCPeerConnection(peerConfig(options));
  const made = [];
  const manager = pc.secureManager;
  const createTransport = manager.createTransport.bind(manager);
  manager.createTransport = (...args) => {
    const transport = createTransport(...args);
    made.push(transport);
    return transport;
  };
  const close = pc.close.bind(pc);
  pc.close = async () => {
    try {
      await close();
    } finally {
      // Stopping a transport twice is harmless: its ICE agent has nothing left to close.
      await Promise.allSettled(made.map((transport) => transport.stop()));
      made.length = 0;
    }
  };
  return pc;
}

const sourceNames = {
  [TrackSource.CAMERA]: 'camera',
  [TrackSource.MICROPHONE]: 'microphone',
  [TrackSource.SCREEN_SHARE]: 'screen_share',
  [TrackSource.SCREEN_SHARE_AUDIO]: 'screen_share_audio',
};

/** One published track: its description and the incoming streams (one per simulcast layer). */
class Publication {
  constructor(owner, info) {
    this.owner = owner;
    this.info = info;
    this.layers = new Map(); // rid ('' without simulcast) → { rid, track, receiver, ssrc, activity }
    this.selected = null; // the layer forwarded now
    this.pending = null; // the layer to switch to at its next key frame
    this.lastChoiceAt = 0;
    this.lastForwardedAt = 0;
    this.downs = new Set();
    this.levelSum = 0;
    this.levelCount = 0;
    this.lastKeyframeRequest = 0;
  }

  get codecName() {
    return (this.codec?.mimeType ?? this.info.mimeType).split('/')[1]?.toLowerCase() ?? '';
  }

  addLayer(track, receiver) {
    const rid = track.rid ?? '';
    const layer = { rid, track, receiver, ssrc: track.ssrc, activity: new LayerActivity() };
    this.layers.set(rid, layer);
    track.onReceiveRtp.subscribe((rtp, extensions) => this.onRtp(layer, rtp, extensions));
  }

  onRtp(layer, rtp, extensions) {
    layer.ssrc = rtp.header.ssrc;
    if (this.info.type === TrackType.AUDIO) {
      const level = extensions?.['urn:ietf:params:rtp-hdrext:ssrc-audio-level'];
      if (level) {
        this.levelSum += 10 ** (-level.level / 20);
        this.levelCount += 1;
      }
      this.forward(rtp);
      return;
    }
    // Padding keeps no layer alive and carries no picture.
    if (rtp.payload.length === 0) return;
    const now = Date.now();
    layer.activity.seen(now);
    this.reconsider(now);
    if (layer === this.pending && startsKeyframe(this.codecName, rtp.payload)) this.switchTo(layer, rtp, now);
    if (layer !== this.selected) return;
    this.lastForwardedAt = now;
    this.forward(rtp);
  }

  forward(rtp) {
    if (this.downs.size === 0 || this.info.muted) return;
    const packet = rtp.clone();
    // Header extension ids are the publisher's; the subscriber's connection numbers its own.
    packet.header.extensions = [];
    packet.header.extension = false;
    for (const down of this.downs) down.track.writeRtp(packet);
  }

  // Follows the highest flowing layer. A switch waits for a key frame of the new layer (asked for
  // now), so a subscriber never gets a layer from the middle of a group of pictures.
  reconsider(now) {
    if (now - this.lastChoiceAt < LAYER_CHOICE_GAP_MS) return;
    this.lastChoiceAt = now;
    const rid = chooseLayer(
      new Map([...this.layers].map(([key, layer]) => [key, layer.activity])),
      this.selected?.rid ?? null,
      now,
    );
    const target = rid === null ? null : this.layers.get(rid);
    if (!target || target === this.selected) {
      this.pending = null;
      return;
    }
    if (target !== this.pending) {
      this.pending = target;
      this.owner.room.log(
        `${this.info.sid}: switching from layer ${this.selected?.rid ?? '(none)'} to ${target.rid || '(single)'}`,
      );
      this.requestKeyframe(true);
    } else if (now - this.lastKeyframeRequest > KEYFRAME_RETRY_MS) {
      this.requestKeyframe(true);
    }
  }

  // The subscribers' streams go on where they were: sequence numbers follow on, and timestamps
  // advance by the time that passed, whatever the new layer's own numbering.
  switchTo(layer, rtp, now) {
    const clockRate = this.codec?.clockRate ?? 90000;
    const elapsed = this.lastForwardedAt ? now - this.lastForwardedAt : 0;
    const step = Math.max(1, Math.round((elapsed * clockRate) / 1000));
    for (const down of this.downs) down.sender.replaceRTP(rtp.header, true, step);
    this.selected = layer;
    this.pending = null;
  }

  /** Asks the publisher for a key frame of the layer forwarded (and of the one about to be). */
  requestKeyframe(force = false) {
    if (this.info.type !== TrackType.VIDEO) return;
    const now = Date.now();
    if (!force && now - this.lastKeyframeRequest < KEYFRAME_REQUEST_GAP_MS) return;
    this.lastKeyframeRequest = now;
    for (const layer of new Set([this.pending ?? this.selected, this.selected])) {
      layer?.receiver.sendRtcpPLI(layer.ssrc).catch((error) => this.owner.room.log(`PLI failed: ${error?.message ?? error}`));
    }
  }

  takeLevel() {
    const level = this.levelCount ? this.levelSum / this.levelCount : 0;
    this.levelSum = 0;
    this.levelCount = 0;
    return level;
  }
}

export class Participant {
  constructor(room, { identity, name, metadata, grant }, socket) {
    this.room = room;
    this.sid = newSid('PA');
    this.identity = identity;
    this.name = name;
    this.metadata = metadata;
    this.grant = grant;
    this.socket = socket;
    this.joinedAt = Math.floor(Date.now() / 1000);
    this.version = 1;
    this.state = ParticipantInfo_State.JOINED;
    this.publications = new Map(); // track sid → Publication
    this.pendingTracks = new Map(); // client track id (cid) → TrackInfo
    this.downs = new Map(); // track sid → { transceiver, track, sender }
    this.publisherPc = null;
    this.subscriberPc = null;
    this.offerId = 0;
    this.subscriberBusy = false;
    this.subscriberAgain = false;
    this.speaking = false;
    this.closed = false;
  }

  send(message) {
    if (this.closed || this.socket.readyState !== this.socket.OPEN) return;
    this.socket.send(new SignalResponse({ message }).toBinary());
  }

  /** The signal connection dropped without a leave: the client may come back and resume. */
  signalLost(socket) {
    if (this.closed || socket !== this.socket || this.resumeTimer) return;
    this.room.log(`${this.identity} lost its signal connection; kept ${RESUME_WINDOW_MS} ms for a resume`);
    this.resumeTimer = setTimeout(() => this.room.remove(this, undefined, { tell: false }), RESUME_WINDOW_MS);
  }

  /**
   * The client's reconnect on a new socket, with its media connections still up: the participant
   * stays who it was, and hears again what it may have missed while the socket was down.
   */
  resume(socket) {
    clearTimeout(this.resumeTimer);
    this.resumeTimer = null;
    const previous = this.socket;
    this.socket = socket;
    if (previous !== socket) previous.terminate();
    this.room.log(`${this.identity} resumed its signal connection`);
    this.send({ case: 'reconnect', value: new ReconnectResponse({ iceServers: [], serverInfo: serverInfo() }) });
    const others = [...this.room.participants.values()].filter((other) => other !== this).map((other) => other.info());
    if (others.length > 0) this.send({ case: 'update', value: new ParticipantUpdate({ participants: others }) });
    // An offer the socket took down with it is made again.
    if (this.subscriberBusy) {
      this.subscriberBusy = false;
      this.subscriberAgain = false;
      this.resendSubscriberOffer();
    }
  }

  /** Sends the subscriber connection's current local offer under a new id. */
  sendSubscriberOffer() {
    this.offerId += 1;
    this.send({
      case: 'offer',
      value: new SessionDescription({
        type: 'offer',
        sdp: this.subscriberPc.localDescription.sdp,
        id: this.offerId,
        midToTrackId: this.midToTrackId(),
      }),
    });
  }

  resendSubscriberOffer() {
    const pc = this.subscriberPc;
    if (!pc?.localDescription) return this.negotiateSubscriber();
    this.subscriberBusy = true;
    this.sendSubscriberOffer();
    return undefined;
  }

  midToTrackId() {
    const map = {};
    for (const down of this.downs.values()) {
      if (down.transceiver.mid != null) map[down.transceiver.mid] = down.publication.info.sid;
    }
    return map;
  }

  info() {
    return new ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      metadata: this.metadata,
      state: this.state,
      joinedAt: BigInt(this.joinedAt),
      version: this.version,
      tracks: [...this.publications.values()].map((publication) => publication.info),
      permission: new ParticipantPermission({
        canSubscribe: this.grant.canSubscribe,
        canPublish: this.grant.canPublish,
        canPublishData: this.grant.canPublishData,
        canPublishSources: this.grant.canPublishSources
          .map((name) => Number(Object.keys(sourceNames).find((key) => sourceNames[key] === name)))
          .filter((value) => !Number.isNaN(value)),
      }),
    });
  }

  mayPublish(source) {
    if (!this.grant.canPublish) return false;
    const allowed = this.grant.canPublishSources;
    return allowed.length === 0 || allowed.includes(sourceNames[source]);
  }

  // --- publishing ---

  ensurePublisherPc() {
    // A message that arrives after the participant has gone must not open a connection that
    // nothing would ever close (its sockets would outlive the server).
    if (this.closed) return null;
    if (this.publisherPc) return this.publisherPc;
    const pc = openPeerConnection(this.room.options);
    this.room.rooms.connections.add(pc);
    this.publisherPc = pc;
    pc.onIceCandidate.subscribe((candidate) => this.sendCandidate(candidate, SignalTarget.PUBLISHER));
    pc.onDataChannel.subscribe((channel) => {
      const known = DATA_CHANNELS[channel.label];
      if (!known) return;
      channel.onMessage.subscribe((data) => this.onData(known.kind, data));
    });
    pc.ontrack = ({ track, transceiver }) => this.onPublisherTrack(track, transceiver);
    pc.connectionStateChange.subscribe((state) => {
      if (state === 'failed') this.room.log(`publisher connection of ${this.identity} failed`);
    });
    return pc;
  }

  async onOffer(description) {
    const pc = this.ensurePublisherPc();
    if (!pc) return;
    const sections = mediaSections(description.sdp);
    this.midToCid = new Map(sections.filter((s) => s.trackId).map((s) => [s.mid, s.trackId]));
    await pc.setRemoteDescription({ type: 'offer', sdp: description.sdp });
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    // The client leaves the choice of video codec to the answer: the one its announcement of the
    // track asked for goes first, and the browser sends the first one.
    const wanted = new Map();
    for (const section of sections) {
      const announced =
        this.pendingTracks.get(section.trackId) ?? [...this.publications.values()].find((p) => p.cid === section.trackId)?.info;
      if (section.kind === 'video' && announced) wanted.set(section.mid, announced.mimeType.split('/')[1]);
    }
    this.send({
      case: 'answer',
      value: new SessionDescription({
        type: 'answer',
        sdp: preferCodecs(pc.localDescription.sdp, wanted),
        id: description.id,
      }),
    });
    // A section that stopped sending is an unpublished track.
    for (const section of sections) {
      if (isSending(section)) continue;
      for (const publication of this.publications.values()) {
        if (publication.info.mid === section.mid) this.unpublish(publication);
      }
    }
  }

  onPublisherTrack(track, transceiver) {
    const cid = this.midToCid?.get(transceiver.mid) ?? '';
    let publication = [...this.publications.values()].find(
      (p) => p.cid === cid || (p.info.mid && p.info.mid === transceiver.mid),
    );
    if (!publication) {
      const info = this.pendingTracks.get(cid);
      if (!info) return; // media nobody announced is not forwarded
      this.pendingTracks.delete(cid);
      info.mid = transceiver.mid ?? '';
      const codecs = transceiver.codecs ?? [];
      const codec = codecs.find((c) => c.mimeType.toLowerCase() === info.mimeType.toLowerCase()) ?? codecs[0];
      if (codec) info.mimeType = codec.mimeType;
      publication = new Publication(this, info);
      publication.cid = cid;
      publication.codec = codec;
      this.publications.set(info.sid, publication);
      transceiver.sender.onPictureLossIndication?.subscribe?.(() => {});
      this.changed();
      this.room.subscribeAll(publication);
    }
    // One track per simulcast layer, all made when the offer was applied.
    const tracks = transceiver.receiver.tracks?.length ? transceiver.receiver.tracks : [track];
    for (const layer of tracks) {
      if (!publication.layers.has(layer.rid ?? '')) publication.addLayer(layer, transceiver.receiver);
    }
  }

  onAddTrack(request) {
    const refuse = (message) =>
      this.send({
        case: 'requestResponse',
        value: new RequestResponse({
          reason: RequestResponse_Reason.NOT_ALLOWED,
          message,
          request: { case: 'addTrack', value: request },
        }),
      });
    if (!this.mayPublish(request.source)) return refuse('the token does not allow publishing this source');
    if (this.pendingTracks.has(request.cid)) return refuse('a track with this id is already pending');
    const info = new TrackInfo({
      sid: newSid('TR'),
      type: request.type,
      name: request.name,
      muted: request.muted,
      width: request.width,
      height: request.height,
      source: request.source,
      disableDtx: request.disableDtx,
      stereo: request.stereo,
      layers: request.layers,
      simulcast: request.layers.length > 1,
      stream: request.stream,
      mimeType: request.type === TrackType.AUDIO ? 'audio/opus' : `video/${request.simulcastCodecs[0]?.codec || 'vp8'}`,
    });
    this.pendingTracks.set(request.cid, info);
    this.send({ case: 'trackPublished', value: new TrackPublishedResponse({ cid: request.cid, track: info }) });
  }

  onMute(request) {
    const publication = this.publications.get(request.sid);
    if (!publication) {
      for (const info of this.pendingTracks.values()) if (info.sid === request.sid) info.muted = request.muted;
      return;
    }
    this.setMuted(publication, request.muted);
  }

  setMuted(publication, muted) {
    if (publication.info.muted === muted) return;
    publication.info.muted = muted;
    if (!muted) publication.requestKeyframe(true);
    this.changed();
  }

  unpublish(publication) {
    if (!this.publications.delete(publication.info.sid)) return;
    this.room.unsubscribeAll(publication);
    this.send({
      case: 'trackUnpublished',
      value: new TrackUnpublishedResponse({ trackSid: publication.info.sid }),
    });
    this.changed();
  }

  changed() {
    this.version += 1;
    this.room.broadcastUpdate(this);
  }

  // --- subscribing ---

  ensureSubscriberPc() {
    if (this.closed) return null;
    if (this.subscriberPc) return this.subscriberPc;
    const pc = openPeerConnection(this.room.options);
    this.room.rooms.connections.add(pc);
    this.subscriberPc = pc;
    pc.onIceCandidate.subscribe((candidate) => this.sendCandidate(candidate, SignalTarget.SUBSCRIBER));
    this.dataOut = new Map();
    for (const [label, { kind, options }] of Object.entries(DATA_CHANNELS)) {
      const channel = pc.createDataChannel(label, options);
      channel.stateChanged.subscribe((state) => {
        if (state === 'open') this.flushData(kind);
      });
      this.dataOut.set(kind, channel);
    }
    return pc;
  }

  // --- data ---

  onData(kind, data) {
    if (this.closed || typeof data === 'string') return;
    if (!this.grant.canPublishData) {
      this.room.log(`data from ${this.identity} dropped: the token does not allow publishing data`);
      return;
    }
    let packet;
    try {
      packet = DataPacket.fromBinary(new Uint8Array(data));
    } catch (error) {
      this.room.log(`unreadable data packet from ${this.identity} dropped: ${error?.message ?? error}`);
      return;
    }
    if (!RELAYED_DATA.has(packet.value.case)) return;
    // The sender is who the connection belongs to, whatever the packet claims.
    packet.participantIdentity = this.identity;
    packet.participantSid = this.sid;
    let destinations = packet.destinationIdentities;
    if (packet.value.case === 'user') {
      const user = packet.value.value;
      user.participantIdentity = this.identity;
      user.participantSid = this.sid;
      if (destinations.length === 0) destinations = user.destinationIdentities;
    }
    this.room.relayData(this, kind, packet.toBinary(), destinations);
  }

  sendData(kind, bytes) {
    const channel = this.dataOut?.get(kind);
    if (!channel) return;
    if (channel.readyState !== 'open') {
      // Reliable messages wait for a receiver whose connection is still coming up; lossy ones
      // are not worth keeping.
      if (kind !== DataPacket_Kind.RELIABLE) return;
      this.dataWaiting ??= { packets: [], bytes: 0 };
      if (this.dataWaiting.bytes + bytes.length > RELIABLE_WAITING_LIMIT) {
        this.room.log(`reliable data for ${this.identity} dropped: its channel is not open and too much waits`);
        return;
      }
      this.dataWaiting.packets.push(bytes);
      this.dataWaiting.bytes += bytes.length;
      return;
    }
    if (kind === DataPacket_Kind.LOSSY && channel.bufferedAmount > LOSSY_BUFFER_LIMIT) return;
    channel.send(Buffer.from(bytes));
  }

  flushData(kind) {
    if (kind !== DataPacket_Kind.RELIABLE || !this.dataWaiting) return;
    const { packets } = this.dataWaiting;
    this.dataWaiting = null;
    for (const bytes of packets) this.sendData(kind, bytes);
  }

  subscribe(publication) {
    if (!this.grant.canSubscribe || this.downs.has(publication.info.sid) || this.closed) return;
    const pc = this.ensureSubscriberPc();
    const kind = publication.info.type === TrackType.AUDIO ? 'audio' : 'video';
    const track = new MediaStreamTrack({ kind });
    const transceiver = pc.addTransceiver(track, { direction: 'sendonly' });
    transceiver.sender.trackId = publication.info.sid;
    transceiver.sender.streamId = `${publication.owner.sid}|${publication.info.sid}`;
    if (publication.codec) {
      const codec = publication.codec;
      transceiver.setCodecPreferences([
        new RTCRtpCodecParameters({
          mimeType: codec.mimeType,
          clockRate: codec.clockRate,
          channels: codec.channels,
          parameters: codec.parameters,
          rtcpFeedback: codec.rtcpFeedback,
        }),
      ]);
    }
    const down = { transceiver, track, sender: transceiver.sender, publication };
    transceiver.sender.onPictureLossIndication.subscribe(() => publication.requestKeyframe());
    this.downs.set(publication.info.sid, down);
    publication.downs.add(down);
    this.negotiateSubscriber();
  }

  unsubscribe(publication) {
    const down = this.downs.get(publication.info.sid);
    if (!down) return;
    this.downs.delete(publication.info.sid);
    publication.downs.delete(down);
    try {
      this.subscriberPc?.removeTrack(down.sender);
    } catch {
      // the connection may already be closed
    }
    this.negotiateSubscriber();
  }

  async negotiateSubscriber() {
    if (this.closed || !this.subscriberPc) return;
    if (this.subscriberBusy) {
      this.subscriberAgain = true;
      return;
    }
    this.subscriberBusy = true;
    this.subscriberAgain = false;
    try {
      const pc = this.subscriberPc;
      const offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      this.sendSubscriberOffer();
    } catch (error) {
      this.subscriberBusy = false;
      this.room.log(`subscriber offer to ${this.identity} failed: ${error?.message ?? error}`);
    }
  }

  async onAnswer(description) {
    if (!this.subscriberPc || !this.subscriberBusy) return;
    await this.subscriberPc.setRemoteDescription({ type: 'answer', sdp: description.sdp });
    this.subscriberBusy = false;
    for (const down of this.downs.values()) down.publication.requestKeyframe();
    if (this.subscriberAgain) this.negotiateSubscriber();
  }

  // --- ICE ---

  sendCandidate(candidate, target) {
    if (!candidate) return;
    this.send({
      case: 'trickle',
      value: new TrickleRequest({ candidateInit: JSON.stringify(candidate.toJSON()), target }),
    });
  }

  async onTrickle(request) {
    const pc = request.target === SignalTarget.SUBSCRIBER ? this.subscriberPc : this.ensurePublisherPc();
    if (!pc) return;
    const init = JSON.parse(request.candidateInit);
    if (!init?.candidate) return;
    await pc.addIceCandidate(init);
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    clearTimeout(this.resumeTimer);
    await Promise.allSettled([this.publisherPc?.close(), this.subscriberPc?.close()]);
  }
}

export class Rooms {
  /**
   * @param {{ maxParticipants: number, iceHosts: string[], icePortRange?: [number, number],
   *   log: (line: string) => void }} options
   */
  constructor(options) {
    this.options = options;
    this.rooms = new Map();
    // Every peer connection ever made, so that a shutdown closes whatever a participant's own
    // close missed: an open connection keeps its sockets, and them the process, alive.
    this.connections = new Set();
  }

  get(name) {
    return this.rooms.get(name);
  }

  isFull(name) {
    const room = this.rooms.get(name);
    return !!room && this.options.maxParticipants > 0 && room.participants.size >= this.options.maxParticipants;
  }

  /**
   * The participant a reconnecting client resumes: the same identity and participant sid, still in
   * the room. Null when there is none, and the client joins afresh.
   */
  resumable(claims, grant, sid) {
    const participant = this.rooms.get(grant.room)?.participants.get(claims.identity);
    return participant && !participant.closed && participant.sid === sid ? participant : null;
  }

  /** Puts a participant into its room (made on first use) and answers its join. */
  join(claims, grant, socket) {
    let room = this.rooms.get(grant.room);
    if (!room) {
      room = new MediaRoom(this, grant.room);
      this.rooms.set(grant.room, room);
    }
    return room.join(claims, grant, socket);
  }

  forget(room) {
    if (this.rooms.get(room.name) === room) this.rooms.delete(room.name);
    room.stop();
  }

  closeAll() {
    for (const room of [...this.rooms.values()]) {
      for (const participant of [...room.participants.values()]) room.remove(participant, DisconnectReason.SERVER_SHUTDOWN);
    }
    const closing = [...this.connections].map((pc) => pc.close());
    this.connections.clear();
    return Promise.allSettled(closing);
  }
}

class MediaRoom {
  constructor(rooms, name) {
    this.rooms = rooms;
    this.options = rooms.options;
    this.name = name;
    this.sid = newSid('RM');
    this.createdAt = Math.floor(Date.now() / 1000);
    this.participants = new Map(); // identity → Participant
    this.speakerTimer = setInterval(() => this.updateSpeakers(), SPEAKER_INTERVAL_MS);
  }

  log(line) {
    this.options.log(`[${this.name}] ${line}`);
  }

  info() {
    return new Room({
      sid: this.sid,
      name: this.name,
      creationTime: BigInt(this.createdAt),
      numParticipants: this.participants.size,
      maxParticipants: this.options.maxParticipants,
      emptyTimeout: 0,
    });
  }

  join(claims, grant, socket) {
    const previous = this.participants.get(claims.identity);
    if (previous) this.remove(previous, DisconnectReason.DUPLICATE_IDENTITY);
    const participant = new Participant(this, { ...claims, grant }, socket);
    const others = [...this.participants.values()];
    this.participants.set(participant.identity, participant);
    participant.send({
      case: 'join',
      value: new JoinResponse({
        room: this.info(),
        participant: participant.info(),
        otherParticipants: others.map((other) => other.info()),
        serverVersion: SERVER_VERSION,
        serverRegion: 'local',
        serverInfo: serverInfo(),
        subscriberPrimary: false,
        pingTimeout: 15,
        pingInterval: 5,
        enabledPublishCodecs: [
          new Codec({ mime: 'audio/opus' }),
          new Codec({ mime: 'video/VP8' }),
          new Codec({ mime: 'video/H264' }),
        ],
      }),
    });
    this.log(`${participant.identity} joined (${this.participants.size} in the room)`);
    // The subscriber connection comes up at once, with the data channels, before any track.
    participant.ensureSubscriberPc();
    participant.negotiateSubscriber();
    this.broadcastUpdate(participant);
    for (const other of others) for (const publication of other.publications.values()) participant.subscribe(publication);
    return participant;
  }

  broadcastUpdate(changed) {
    const update = new ParticipantUpdate({ participants: [changed.info()] });
    for (const participant of this.participants.values()) {
      if (participant !== changed) participant.send({ case: 'update', value: update });
    }
  }

  subscribeAll(publication) {
    for (const participant of this.participants.values()) {
      if (participant !== publication.owner) participant.subscribe(publication);
    }
  }

  unsubscribeAll(publication) {
    for (const participant of this.participants.values()) participant.unsubscribe(publication);
  }

  /** Takes a participant out: tells it why (unless it left by itself) and tells the others. */
  remove(participant, reason, { tell = true } = {}) {
    if (this.participants.get(participant.identity) !== participant) return;
    this.participants.delete(participant.identity);
    if (tell && reason !== undefined) {
      participant.send({
        case: 'leave',
        value: new LeaveRequest({ canReconnect: false, reason, action: LeaveRequest_Action.DISCONNECT }),
      });
    }
    for (const publication of participant.publications.values()) this.unsubscribeAll(publication);
    participant.state = ParticipantInfo_State.DISCONNECTED;
    participant.version += 1;
    this.broadcastUpdate(participant);
    participant.close();
    participant.socket.close(1000, 'left');
    this.log(`${participant.identity} left (${this.participants.size} in the room)`);
    if (this.participants.size === 0) this.rooms.forget(this);
  }

  /** Hands a data packet to everyone else in the room, or to the identities it names. */
  relayData(sender, kind, bytes, destinations) {
    for (const participant of this.participants.values()) {
      if (participant === sender || (destinations.length > 0 && !destinations.includes(participant.identity))) continue;
      participant.sendData(kind, bytes);
    }
  }

  muteTrack(identity, trackSid, muted) {
    const participant = this.participants.get(identity);
    const publication = participant?.publications.get(trackSid);
    if (!publication) return null;
    participant.send({ case: 'mute', value: new MuteTrackRequest({ sid: trackSid, muted }) });
    participant.setMuted(publication, muted);
    return publication.info;
  }

  updateSpeakers() {
    const changed = [];
    for (const participant of this.participants.values()) {
      let level = 0;
      for (const publication of participant.publications.values()) {
        if (publication.info.type === TrackType.AUDIO && !publication.info.muted) {
          level = Math.max(level, publication.takeLevel());
        }
      }
      const speaking = level > SPEAKING_LEVEL;
      if (speaking !== participant.speaking || speaking) {
        participant.speaking = speaking;
        changed.push(new SpeakerInfo({ sid: participant.sid, level: Math.min(1, level), active: speaking }));
      }
    }
    if (changed.length === 0) return;
    const message = { case: 'speakersChanged', value: new SpeakersChanged({ speakers: changed }) };
    for (const participant of this.participants.values()) participant.send(message);
  }

  stop() {
    clearInterval(this.speakerTimer);
  }
}

export function pong(request) {
  return { case: 'pongResp', value: new Pong({ lastPingTimestamp: request.timestamp, timestamp: BigInt(Date.now()) }) };
}

export { DisconnectReason };
