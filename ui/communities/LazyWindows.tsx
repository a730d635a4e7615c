import { onDemand } from '../messaging/onDemand';

// Windows opened by few people and rarely (settings, permissions, creating, joining, leaving and
// deleting a server, creating, editing and deleting a channel or category) load their code on
// first use, keeping it out of the first paint.

export const ServerSettingsDialog = onDemand(() =>
  import('./ServerSettingsDialog').then((module) => module.ServerSettingsDialog),
);
export const ChannelPermissionsDialog = onDemand(() =>
  import('./ChannelPermissionsDialog').then((module) => module.ChannelPermissionsDialog),
);
export const CreateServerDialog = onDemand(() => import('./CreateServerDialog').then((module) => module.CreateServerDialog));
export const ServerMembershipDialog = onDemand(() =>
  import('./ServerMembershipDialog').then((module) => module.ServerMembershipDialog),
);
export const CreateDialog = onDemand(() => import('./ChannelDialogs').then((module) => module.CreateDialog));
export const EditDialog = onDemand(() => import('./ChannelDialogs').then((module) => module.EditDialog));
export const DeleteDialog = onDemand(() => import('./ChannelDialogs').then((module) => module.DeleteDialog));
