import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import type { ChannelType } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { NEW_ITEM_POSITION, moveLayoutItem, type DropTarget, type Layout, type LayoutKind } from './channelLayout';

export type RefreshStructure = () => Promise<void>;

function currentLayout(serverId: string): Layout {
  const state = useServerStore.getState();
  return { categories: state.categories[serverId] ?? [], channels: state.channels[serverId] ?? [] };
}

async function refreshQuietly(refresh: RefreshStructure): Promise<void> {
  await refresh().catch((error) =>
    console.warn('[sidebar] structure reload failed', error instanceof Error ? error.message : error),
  );
}

/**
 * Shows the new layout at once and sends it whole. On failure the previous layout comes back
 * straight away (so a reload that fails too cannot leave the unsaved order on screen), then the
 * service's own order is reloaded.
 */
export async function saveLayout(
  serverId: string,
  next: Layout,
  refresh: RefreshStructure,
  previous = currentLayout(serverId),
): Promise<boolean> {
  const store = useServerStore.getState();
  store.setCategories(serverId, next.categories);
  store.setChannels(serverId, next.channels);
  try {
    await serverApi.reorderChannelLayout(serverId, next);
    return true;
  } catch (error) {
    toast.error(describeApiError(error, 'channelSidebar.reorderFailed'));
    const restore = useServerStore.getState();
    restore.setCategories(serverId, previous.categories);
    restore.setChannels(serverId, previous.channels);
    await refreshQuietly(refresh);
    return false;
  }
}

export interface CreationRequest {
  kind: LayoutKind;
  categoryId: string | null;
  insertTarget: DropTarget;
}

export interface CreationForm {
  name: string;
  type: ChannelType;
  topic: string;
}

/**
 * Creates the item, then places it at the request's slot with a layout save. Throws (after the
 * toast) only when the create call fails, so the window can stay open.
 */
export async function createLayoutItem(
  serverId: string,
  request: CreationRequest,
  form: CreationForm,
  refresh: RefreshStructure,
): Promise<void> {
  let layout: Layout;
  let moved: { kind: LayoutKind; id: string };
  try {
    if (request.kind === 'category') {
      const created = await serverApi.createCategory(serverId, form.name);
      const current = currentLayout(serverId);
      const fresh = { ...created, position: NEW_ITEM_POSITION };
      layout = { categories: [...current.categories.filter((item) => item.id !== fresh.id), fresh], channels: current.channels };
      moved = { kind: 'category', id: fresh.id };
    } else {
      const created = await serverApi.createChannel(serverId, {
        name: form.name,
        topic: form.topic,
        type: form.type,
        categoryId: request.categoryId,
      });
      const current = currentLayout(serverId);
      const fresh = { ...created, position: NEW_ITEM_POSITION, categoryId: request.categoryId };
      layout = { categories: current.categories, channels: [...current.channels.filter((item) => item.id !== fresh.id), fresh] };
      moved = { kind: 'channel', id: fresh.id };
    }
  } catch (error) {
    toast.error(
      describeApiError(
        error,
        request.kind === 'category' ? 'channelSidebar.createCategoryFailed' : 'channelSidebar.createChannelFailed',
      ),
    );
    throw error;
  }
  const next = moveLayoutItem(layout, moved, request.insertTarget);
  if (next) await saveLayout(serverId, next, refresh, layout);
  else await refreshQuietly(refresh);
}
