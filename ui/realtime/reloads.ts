import { restBaseUrl } from '../api/config';
import { path } from '../api/requestParts';
import { authorizedFetch } from '../api/session';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import type { ConversationSummary, FriendsOverview } from '../state/records';

// Reads that hub events start in the background. They go through `authorizedFetch`, so a refused
// token never signs the user out from here, and any failure leaves the stores as they were.

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

async function successBody(url: string, init?: RequestInit, minValiditySeconds?: number): Promise<unknown> {
  try {
    const response = await authorizedFetch(url, init, minValiditySeconds === undefined ? {} : { minValiditySeconds });
    if (!response || !response.ok) return undefined;
    return await response.json();
  } catch {
    return undefined;
  }
}

export async function reloadFriendsOverview(): Promise<void> {
  const body = await successBody(`${restBaseUrl}/friends`);
  if (isRecord(body)) useFriendsStore.getState().applyOverview(body as unknown as FriendsOverview);
}

export async function reloadConversationSummary(conversationId: string): Promise<void> {
  const body = await successBody(restBaseUrl + path`/conversations/${conversationId}`);
  if (isRecord(body) && typeof body.id === 'string' && Array.isArray(body.members))
    useConversationStore.getState().upsertConversationSummary(body as unknown as ConversationSummary);
}

export async function reportNotificationRead(notificationId: string): Promise<void> {
  await successBody(
    `${restBaseUrl}/notifications/read`,
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ notificationIds: [notificationId] }),
    },
    30,
  );
}
