import { describe, expect, it } from 'vitest';
import type { ServerCommand } from '../state/records';
import { chooseCommand, commandQuery, commandSuggestions, commandSyntax, resolveCommand } from './slashCommands';

const command = (id: string, name: string, bot = 'Bot', description = ''): ServerCommand => ({
  id,
  name,
  description,
  botDisplayName: bot,
  botAvatarUrl: null,
  options: [],
});
const commands = [
  command('1', 'roll', 'Dice'),
  command('2', 'roll', 'Luck'),
  command('3', 'enroll', 'School'),
  command('4', 'poll', 'Vote', 'Ask a roll call'),
];

describe('slash commands', () => {
  it('writes the syntax line with required and optional options', () => {
    expect(
      commandSyntax({
        ...command('x', 'ban'),
        options: [
          { name: 'user', required: true },
          { name: 'reason', required: false },
        ],
      }),
    ).toBe('/ban <user> [reason]');
  });

  it.each([
    ['/ro', 3, 'ro'],
    ['  /RO', 5, 'ro'],
    ['/roll 2', 7, null],
    ['/roll', 0, null],
    ['hello', 3, null],
  ])('reads the query of %j at %i', (text, caret, query) => {
    expect(commandQuery(text, caret, 'en')).toBe(query);
  });

  it('lists names starting with the query first, then by name and bot, matching descriptions and bots too', () => {
    expect(commandSuggestions(commands, 'roll', 'en').map((c) => c.id)).toEqual(['1', '2', '3', '4']);
    expect(commandSuggestions(commands, 'school', 'en').map((c) => c.id)).toEqual(['3']);
  });

  it.each([
    ['/ro', '/roll ', 6],
    ['/ro 2d6', '/roll 2d6', 6],
    ['/rox2', '/roll ', 6],
  ])('choosing in %j gives %j', (text, next, caret) => {
    expect(chooseCommand(text, command('1', 'roll'))).toEqual({ text: next, caret });
  });

  it('resolves the remembered command, a unique name, or reports a shared one', () => {
    expect(resolveCommand('/roll 1', commands, '2', 'en')).toEqual({ command: commands[1], ambiguous: false });
    expect(resolveCommand('/roll 1', commands, null, 'en')).toEqual({ command: null, ambiguous: true });
    expect(resolveCommand('/POLL', commands, null, 'en')).toEqual({ command: commands[3], ambiguous: false });
    expect(resolveCommand('/poll', commands, '1', 'en')).toEqual({ command: commands[3], ambiguous: false });
    expect(resolveCommand('/nothing', commands, null, 'en')).toEqual({ command: null, ambiguous: false });
  });
});
