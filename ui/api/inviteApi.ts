import type { Server } from '../state/records';
import { api } from './http';
import { path } from './requestParts';
import type { InvitePreview } from './wire';

export const inviteApi = {
  get: (code: string) => api.get<InvitePreview>(path`/invites/${code}`),
  /** Fails with "invites.already_member" when the user is already in the server. */
  join: (code: string) => api.post<Server>(path`/invites/${code}/join`),
};
