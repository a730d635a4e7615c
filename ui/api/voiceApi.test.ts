import { describeRequests } from './testFetch';
import { voiceApi } from './voiceApi';

describeRequests('voiceApi', [
  { name: 'joinChannel', call: () => voiceApi.joinChannel('c/1'), method: 'POST', path: '/channels/c%2F1/voice/join' },
  { name: 'leaveChannel', call: () => voiceApi.leaveChannel('c/1'), method: 'POST', path: '/channels/c%2F1/voice/leave' },
  {
    name: 'joinConversation',
    call: () => voiceApi.joinConversation('d/1'),
    method: 'POST',
    path: '/conversations/d%2F1/voice/join',
  },
  {
    name: 'leaveConversation',
    call: () => voiceApi.leaveConversation('d/1'),
    method: 'POST',
    path: '/conversations/d%2F1/voice/leave',
  },
  {
    name: 'pingConversation',
    call: () => voiceApi.pingConversation('d/1'),
    method: 'POST',
    path: '/conversations/d%2F1/voice/ping',
  },
]);
