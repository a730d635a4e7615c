import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { openExternalLink, useExternalLinkStore } from '../state/externalLinkStore';
import { CHECKING_GATE, type UpdateGate } from './updateGate';
import { UpdateScreen } from './UpdateScreen';

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useToastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  act(() => useExternalLinkStore.getState().clearPendingLink());
});

describe('external-link dialog', () => {
  it('shows the title, host and address, and cancelling forgets the link', () => {
    render(<ExternalLinkDialog />);
    act(() => openExternalLink('https://www.example.org/docs', 'Docs'));
    expect(screen.getByRole('dialog').textContent).toContain('You are leaving Mirvest');
    expect(screen.getByText('Docs')).toBeTruthy();
    expect(screen.getByText('example.org')).toBeTruthy();
    expect(screen.getByText('https://www.example.org/docs')).toBeTruthy();
    fireEvent.click(screen.getByText('Cancel'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens the link in a new browser window with its opener cut', async () => {
    const opened = { opener: {} as unknown, location: { replace: vi.fn() } };
    vi.spyOn(window, 'open').mockReturnValue(opened as unknown as Window);
    render(<ExternalLinkDialog />);
    act(() => openExternalLink('https://example.org/a'));
    await act(async () => fireEvent.click(screen.getByText('Open link')));
    expect(opened.opener).toBeNull();
    expect(opened.location.replace).toHaveBeenCalledWith('https://example.org/a');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps the dialog and says so when the browser blocks the window', async () => {
    vi.spyOn(window, 'open').mockReturnValue(null);
    render(<ExternalLinkDialog />);
    act(() => openExternalLink('https://example.org/a'));
    await act(async () => fireEvent.click(screen.getByText('Open link')));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([['error', 'The link could not be opened.']]);
  });
});

describe('update screen', () => {
  const renderGate = (gate: UpdateGate) => {
    const onRetry = vi.fn();
    const onSkip = vi.fn();
    render(<UpdateScreen gate={gate} onRetry={onRetry} onSkip={onSkip} />);
    return { onRetry, onSkip };
  };

  it('while checking: indeterminate bar, status and a skip action only', () => {
    const { onSkip } = renderGate(CHECKING_GATE);
    expect(screen.getByText('Preparing Mirvest')).toBeTruthy();
    expect(screen.getByText('Checking for a new release...')).toBeTruthy();
    expect(screen.getByText('Checking the update service')).toBeTruthy();
    expect(screen.getByRole('progressbar').className).toContain('progress--indeterminate');
    expect(screen.queryByText('Retry')).toBeNull();
    fireEvent.click(screen.getByText('Skip and continue to the app'));
    expect(onSkip).toHaveBeenCalled();
  });

  it('while downloading: version in the title, the bar filled to at least 8 %, no actions', () => {
    renderGate({
      ...CHECKING_GATE,
      phase: 'downloading',
      version: '0.2.0',
      progress: 0.031,
      detail: { key: 'app.updater.downloading' },
    });
    expect(screen.getByText('Updating Mirvest · v0.2.0')).toBeTruthy();
    expect(screen.getByText('3% completed')).toBeTruthy();
    expect((screen.getByRole('progressbar').firstChild as HTMLElement).style.width).toBe('8%');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('after a failure: retry and skip', () => {
    const { onRetry } = renderGate({
      ...CHECKING_GATE,
      phase: 'error',
      progress: null,
      detail: { key: 'app.updater.downloadFailed' },
    });
    expect(screen.getByText('The update could not be completed')).toBeTruthy();
    expect(screen.getByText('A newer release is mandatory, so it needs to be retried before continuing.')).toBeTruthy();
    fireEvent.click(screen.getByText('Retry'));
    expect(onRetry).toHaveBeenCalled();
    expect(screen.getByText('Skip and continue to the app')).toBeTruthy();
  });
});
