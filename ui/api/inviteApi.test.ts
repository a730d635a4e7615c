import { inviteApi } from './inviteApi';
import { describeRequests } from './testFetch';

describeRequests('inviteApi', [
  { name: 'get', call: () => inviteApi.get('ab/c'), method: 'GET', path: '/invites/ab%2Fc' },
  { name: 'join', call: () => inviteApi.join('ab/c'), method: 'POST', path: '/invites/ab%2Fc/join' },
]);
