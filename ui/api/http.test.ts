import { describe, expect, it } from 'vitest';
import { restBaseUrl } from './config';
import { buildUrl } from './http';

describe('buildUrl', () => {
  it('percent-encodes the query and leaves out the parameters without a value', () => {
    expect(buildUrl('/search', { q: 'coffee break+tea', cursor: undefined, authorId: null, limit: 2, exact: false })).toBe(
      `${restBaseUrl}/search?q=coffee%20break%2Btea&limit=2&exact=false`,
    );
    expect(buildUrl('/search', { cursor: undefined })).toBe(`${restBaseUrl}/search`);
  });
});
