// Orders overlapping snapshot loads of one server. Loads finish in any order, and an older
// answer applied after a newer one would bring back a structure that no longer exists. Each
// load takes a ticket when it starts and claims it just before it writes to the stores; a claim
// fails once a load of the same server that started later has been applied, once the server was
// removed after the load started, and once the stores were reset (sign-out) after it started.

export interface ServerSnapshotTicket {
  readonly serverId: string;
  readonly seq: number;
  readonly epoch: number;
}

let lastSeq = 0;
let epoch = 0;
/** Per server, the sequence number below which loads may no longer apply. */
const floor = new Map<string, number>();

export function beginServerSnapshot(serverId: string): ServerSnapshotTicket {
  lastSeq += 1;
  return { serverId, seq: lastSeq, epoch };
}

/** True when the load may write its snapshot now; from then on older loads of that server may not. */
export function claimServerSnapshot(ticket: ServerSnapshotTicket): boolean {
  if (ticket.epoch !== epoch) return false;
  if (ticket.seq < (floor.get(ticket.serverId) ?? 0)) return false;
  floor.set(ticket.serverId, ticket.seq);
  return true;
}

/** Loads of this server that started before now will not apply. */
export function forgetServerSnapshots(serverId: string): void {
  floor.set(serverId, lastSeq + 1);
}

/** No load that started before now will apply. */
export function invalidateServerSnapshots(): void {
  epoch += 1;
  floor.clear();
}
