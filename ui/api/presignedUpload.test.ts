import { afterEach, describe, expect, it, vi } from 'vitest';
import { HostCommandError } from '../platform/hostBridge';
import { UploadError, uploadWithSession } from './presignedUpload';

const hostUpload = vi.hoisted(() => vi.fn());

vi.mock('../platform/hostBridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../platform/hostBridge')>()),
  isHostBridgePresent: () => true,
}));
vi.mock('../platform/hostCommands', () => ({ uploadPresignedPost: hostUpload }));

const session = { uploadUrl: 'http://127.0.0.1:1/bucket', fields: { key: 'k' }, objectKey: 'k' } as never;

afterEach(() => hostUpload.mockReset());

describe('inside the desktop app, a failed upload says what the host found', () => {
  it.each<[string, unknown, string]>([
    [
      'storage refuses it as too large',
      new HostCommandError('Dosya boyutu izin verilen sınırı aşıyor.'),
      'Dosya boyutu izin verilen sınırı aşıyor.',
    ],
    ['the bucket is missing', new HostCommandError('Dosya depolama alanı hazır değil.'), 'Dosya depolama alanı hazır değil.'],
    ['storage refuses the form', new HostCommandError('Dosya yüklenemedi (403).'), 'Dosya yüklenemedi (403).'],
    [
      'the address is not http',
      new HostCommandError('Yalnızca http veya https yükleme bağlantıları desteklenir.'),
      'Yalnızca http veya https yükleme bağlantıları desteklenir.',
    ],
    [
      'the connection drops',
      new HostCommandError('Dosya depolama servisine güvenli bağlantı kurulamadı.'),
      'Dosya depolama servisine güvenli bağlantı kurulamadı.',
    ],
    // The bridge's own failures are not sentences for the user.
    [
      'the bridge is gone',
      new HostCommandError('host bridge object is missing'),
      'Dosya depolama servisine güvenli bağlantı kurulamadı.',
    ],
    ['staging the file failed', new TypeError('Failed to fetch'), 'Dosya depolama servisine güvenli bağlantı kurulamadı.'],
  ])('when %s', async (_, failure, text) => {
    hostUpload.mockRejectedValue(failure);
    const upload = uploadWithSession(session, new File(['abc'], 'a.txt'));
    await expect(upload).rejects.toBeInstanceOf(UploadError);
    await expect(upload).rejects.toThrow(text);
  });

  it('sends the file through the host and resolves when it went up', async () => {
    hostUpload.mockResolvedValue(undefined);
    const file = new File(['abc'], 'a.txt');
    await uploadWithSession(session, file);
    expect(hostUpload).toHaveBeenCalledWith('http://127.0.0.1:1/bucket', { key: 'k' }, 'a.txt', file);
  });
});
