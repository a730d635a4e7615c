import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { DIRECTORY_PAGE_SIZE } from './memberGroups';

/** Fetches the next directory page when there is one and none is loading; false when nothing was fetched. */
export async function loadNextDirectoryPage(serverId: string): Promise<boolean> {
  const state = useServerStore.getState().memberDirectoryState[serverId];
  if (!state?.nextCursor || state.loading) return false;
  useServerStore.getState().setMemberDirectoryLoading(serverId, true);
  try {
    const page = await serverApi.getMemberDirectoryPage(serverId, { limit: DIRECTORY_PAGE_SIZE, cursor: state.nextCursor });
    useServerStore.getState().appendMemberDirectoryPage(serverId, page);
    return true;
  } catch (error) {
    useServerStore.getState().setMemberDirectoryLoading(serverId, false);
    toast.error(describeApiError(error, 'social.memberDirectoryLoadFailed'));
    return false;
  }
}
