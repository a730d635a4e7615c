// The demo community's members as REST callers, for preparing what a browser test then looks at.
import assert from 'node:assert/strict';

export const DEMO_PASSWORD = 'mirvest-demo';

/** A signed-in REST caller with the first server's channels and roles at hand. */
export async function restAs(service, username) {
  const login = await service.call('POST', '/api/auth/login', { identifier: username, password: DEMO_PASSWORD });
  assert.equal(login.status, 200, JSON.stringify(login.body));
  const headers = { Authorization: `Bearer ${login.body.accessToken}` };
  const call = async (method, path, body) => {
    const answer = await service.call(method, `/api${path}`, body, headers);
    assert.ok(answer.status < 300, `${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body;
  };
  const [lounge] = await call('GET', '/servers');
  const channels = await call('GET', `/servers/${lounge.id}/channels`);
  const roles = await call('GET', `/servers/${lounge.id}/roles`);
  return {
    call,
    lounge,
    channels,
    user: login.body.user,
    channel: (name) => channels.find((item) => item.name === name),
    role: (name) => roles.find((item) => item.name === name),
  };
}
