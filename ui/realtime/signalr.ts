// The hub connection. Its client lands with the realtime work; the session layer and the shell
// already call these so that sign-out, token refreshes and opening a server keep their order
// once it does.

export async function startSignalR(): Promise<void> {}

export async function stopSignalR(): Promise<void> {}

export async function restartSignalR(): Promise<void> {}

export async function joinServer(_serverId: string): Promise<void> {}
