// The hub connection. Its client lands with the realtime work; the session layer already calls
// these so that sign-out and token refreshes keep their order once it does.

export async function stopSignalR(): Promise<void> {}

export async function restartSignalR(): Promise<void> {}
