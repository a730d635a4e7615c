import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memberList, useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useExternalLinkStore } from '../state/externalLinkStore';
import {
  chooseMention,
  decodeDraft,
  encodeDraft,
  findMentionContext,
  followTextChange,
  mentionSuggestions,
  parseContent,
  previewLine,
  type Draft,
} from './mentions';
import { MessageContent } from './MessageContent';
import { ANN_ID, BOB_ID, EVERYONE_ID, MEMBERS, MODS_ID, ROLES, SELF_ID, SERVER_ID, member, role } from './testFixtures';

const UNKNOWN = '11111111-2222-4333-8444-555555555555';
const directory = {
  userLabel: (id: string) => (id === ANN_ID ? 'Ann' : null),
  roleLabel: (id: string) => (id === MODS_ID ? 'Mods' : null),
};
const fallbacks = { user: 'mention', role: 'role' };

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useServerStore.setState({ members: { [SERVER_ID]: memberList(MEMBERS) }, roles: { [SERVER_ID]: ROLES } });
});
afterEach(() => {
  cleanup();
  useServerStore.getState().reset();
  useExternalLinkStore.getState().clearPendingLink();
});

describe('parsing message content', () => {
  it.each([
    ['plain text', 'hello there', [{ kind: 'text', text: 'hello there' }]],
    [
      'a user and a role token',
      `hi <@${ANN_ID}> and <@&${MODS_ID}>!`,
      [
        { kind: 'text', text: 'hi ' },
        { kind: 'mention', type: 'user', id: ANN_ID },
        { kind: 'text', text: ' and ' },
        { kind: 'mention', type: 'role', id: MODS_ID },
        { kind: 'text', text: '!' },
      ],
    ],
    ['a token with a short id stays text', '<@1234>', [{ kind: 'text', text: '<@1234>' }]],
    ['a token with other characters stays text', `<@${'z'.repeat(36)}>`, [{ kind: 'text', text: `<@${'z'.repeat(36)}>` }]],
    [
      'markup stays text',
      '<b>bold</b> <img src=x onerror=alert(1)>',
      [{ kind: 'text', text: '<b>bold</b> <img src=x onerror=alert(1)>' }],
    ],
    [
      'a link and its trailing full stop',
      'see https://example.org/a.',
      [
        { kind: 'text', text: 'see ' },
        { kind: 'link', text: 'https://example.org/a', url: 'https://example.org/a' },
        { kind: 'text', text: '.' },
      ],
    ],
    [
      'a balanced pair stays in the link, the extra closers and full stop do not',
      '(see https://example.org/wiki/A_(b))).',
      [
        { kind: 'text', text: '(see ' },
        { kind: 'link', text: 'https://example.org/wiki/A_(b)', url: 'https://example.org/wiki/A_(b)' },
        { kind: 'text', text: ')).' },
      ],
    ],
    [
      'a link stops at "<"',
      'https://a.example<b>',
      [
        { kind: 'link', text: 'https://a.example', url: 'https://a.example' },
        { kind: 'text', text: '<b>' },
      ],
    ],
    [
      'other schemes are text',
      'javascript:alert(1) ftp://x.example',
      [{ kind: 'text', text: 'javascript:alert(1) ftp://x.example' }],
    ],
    ['a scheme inside a word is no link', 'xhttps://example.org', [{ kind: 'text', text: 'xhttps://example.org' }]],
  ])('%s', (_name, content, parts) => {
    expect(parseContent(content)).toEqual(parts);
  });
});

describe('the draft and its mention spans', () => {
  it('decodes tokens into labels with spans, with fallbacks for unknown ids, and encodes back', () => {
    const content = `<@&${MODS_ID}> hello <@${ANN_ID}> <@${UNKNOWN}> <@&${UNKNOWN}>`;
    const draft = decodeDraft(content, directory, fallbacks);
    expect(draft.text).toBe('@Mods hello @Ann @mention @role');
    expect(draft.spans.map((span) => draft.text.slice(span.start, span.end))).toEqual(['@Mods', '@Ann', '@mention', '@role']);
    expect(encodeDraft(draft)).toBe(content);
  });

  it('choosing Ann after "hi @an" gives "hi @Ann " with one span, sent as her token', () => {
    const draft: Draft = { text: 'hi @an', spans: [] };
    const context = findMentionContext(draft.text, 6)!;
    const chosen = chooseMention(draft, context, { id: ANN_ID, type: 'user', label: 'Ann' });
    expect(chosen.text).toBe('hi @Ann ');
    expect(chosen.caret).toBe(8);
    expect(chosen.spans).toEqual([{ id: ANN_ID, type: 'user', label: 'Ann', start: 3, end: 7 }]);
    expect(encodeDraft(chosen).trim()).toBe(`hi <@${ANN_ID}>`);
  });

  it('deleting a letter of a mention leaves plain text; typing after it keeps the mention', () => {
    const draft: Draft = { text: 'hi @Ann', spans: [{ id: ANN_ID, type: 'user', label: 'Ann', start: 3, end: 7 }] };
    const broken = followTextChange(draft.text, 'hi @An', draft.spans);
    expect(broken).toEqual([]);
    expect(encodeDraft({ text: 'hi @An', spans: broken })).toBe('hi @An');
    const typedAfter = followTextChange(draft.text, 'hi @Ann ok', draft.spans);
    expect(typedAfter).toEqual(draft.spans);
    const typedBefore = followTextChange(draft.text, 'oh hi @Ann', draft.spans);
    expect(typedBefore).toEqual([{ id: ANN_ID, type: 'user', label: 'Ann', start: 6, end: 10 }]);
  });

  it('skips overlapping spans and spans past the end when encoding', () => {
    const text = '@Ann';
    const spans = [
      { id: ANN_ID, type: 'user' as const, label: 'Ann', start: 0, end: 4 },
      { id: BOB_ID, type: 'user' as const, label: 'An', start: 0, end: 3 },
      { id: BOB_ID, type: 'user' as const, label: 'x', start: 2, end: 9 },
    ];
    expect(encodeDraft({ text, spans })).toBe(`<@${ANN_ID}>`);
  });

  it.each([
    ['hi @an', 6, 'an'],
    ['@', 1, ''],
    ['(@bo', 4, 'bo'],
    ['mail@host', 9, null],
    ['hi @an x', 8, null],
    ['@@a', 3, null],
  ])('finds the mention being typed in %j at %i', (text, caret, query) => {
    expect(findMentionContext(text, caret)?.query ?? null).toBe(query);
  });

  it('has no mention context without a caret', () => {
    expect(findMentionContext('@a', null)).toBeNull();
  });

  it('cuts previews to one trimmed line', () => {
    expect(previewLine('  a \n\n b\tc  ', 72)).toBe('a b c');
    expect(previewLine('x'.repeat(100), 72)).toHaveLength(72);
  });
});

describe('mention suggestions', () => {
  const manyRoles = Array.from({ length: 10 }, (_, i) => role(`r${i}`, { name: `Role ${i}`, position: i }));

  it('offers only roles, up to 8 and most senior first, for a lone "@"', () => {
    const items = mentionSuggestions('', MEMBERS, [...manyRoles, ...ROLES], SELF_ID, 'en');
    expect(items.every((item) => item.type === 'role')).toBe(true);
    expect(items).toHaveLength(8);
    expect(items[0].label).toBe('Role 9');
    expect(items.some((item) => item.id === EVERYONE_ID)).toBe(false);
  });

  it('offers matching users first, then at most 5 roles; never the user, nor members who turned mentions off', () => {
    const members = [
      ...MEMBERS,
      member('quiet', { username: 'rquiet', displayName: 'Rita', mentionsEnabled: false }),
      member('rob', { username: 'rob', displayName: 'Rob' }),
      member('me-alike', { username: 'r2', displayName: 'Ruth' }),
    ];
    const items = mentionSuggestions('R', members, manyRoles, 'me-alike', 'en');
    expect(items.map((item) => item.label)).toEqual(['Rob', 'Role 9', 'Role 8', 'Role 7', 'Role 6', 'Role 5']);
  });

  it('matches nickname, display name or username and shows the nickname', () => {
    expect(mentionSuggestions('bob', MEMBERS, [], SELF_ID, 'en').map((item) => item.label)).toEqual(['Bobby']);
  });
});

describe('rendering message content', () => {
  it.each([
    [
      'markup',
      '<b>x</b><img src=x onerror=alert(1)><script>alert(1)</script>',
      '<b>x</b><img src=x onerror=alert(1)><script>alert(1)</script>',
    ],
    ['a user mention with the member label', `hey <@${BOB_ID}>`, 'hey @Bobby'],
    ['a role mention', `<@&${MODS_ID}> now`, '@Mods now'],
    ['unknown ids with fallback labels', `<@${UNKNOWN}> <@&${UNKNOWN}>`, '@mention @role'],
    ['an entity stays as typed', '&lt;b&gt; &amp;', '&lt;b&gt; &amp;'],
  ])('shows %s as text', (_name, content, shown) => {
    const { container } = render(<MessageContent serverId={SERVER_ID} content={content} />);
    expect(container.textContent).toBe(shown);
    expect(container.querySelector('b, img, script')).toBeNull();
  });

  it('colours a user pill with the highest coloured role and a role pill with its colour', () => {
    const { container } = render(<MessageContent serverId={SERVER_ID} content={`<@${ANN_ID}> <@&${MODS_ID}>`} />);
    const pills = container.querySelectorAll<HTMLElement>('.mention');
    expect(pills[0].style.color).toBeTruthy();
    expect(pills[0].classList.contains('mention--user')).toBe(true);
    expect(pills[1].style.color).toBe(pills[0].style.color);
  });

  it('opens links only through the confirmation', () => {
    const { getByText } = render(<MessageContent serverId={SERVER_ID} content="go https://example.org/a now" />);
    act(() => {
      fireEvent.click(getByText('https://example.org/a'));
    });
    expect(useExternalLinkStore.getState().pendingLink).toEqual({
      title: 'https://example.org/a',
      url: 'https://example.org/a',
      host: 'example.org',
    });
  });
});
