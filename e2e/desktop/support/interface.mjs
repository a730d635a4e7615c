// What a person does in the interface of the real host, through the DevTools protocol: fill the
// sign-in form, type into the focused field with real input events, read which stage is shown.

import { waitFor } from './desktop.mjs';

/** The root view's stage: "sign-in", "workspace", … or null before the first render. */
export const stageOf = (page) =>
  page.evaluate(`document.querySelector('[data-stage]')?.getAttribute('data-stage') ?? null`);

/** Sets a form field the way typing does, so that the page's own handlers run. */
export function fill(page, selector, value) {
  return page.evaluate(`(() => {
    const input = document.querySelector(${JSON.stringify(selector)});
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, ${JSON.stringify(value)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
  })()`);
}

/** Signs in through the sign-in page and waits for the workspace. */
export async function signIn(page, identifier, password) {
  await waitFor('the sign-in page', async () => (await stageOf(page)) === 'sign-in', { timeoutMs: 60000 });
  await fill(page, 'input[name=identifier]', identifier);
  await fill(page, 'input[name=password]', password);
  await page.evaluate(`document.querySelector('.sign-in__submit').click()`);
  await waitFor('the workspace', async () => (await stageOf(page)) === 'workspace', { timeoutMs: 60000 });
}

/** Focuses `selector` and types `text` as keyboard input, then presses Enter. */
export async function typeAndSend(page, selector, text) {
  await page.evaluate(`document.querySelector(${JSON.stringify(selector)}).focus()`);
  await page.send('Input.insertText', { text });
  for (const type of ['keyDown', 'keyUp']) {
    await page.send('Input.dispatchKeyEvent', {
      type,
      key: 'Enter',
      code: 'Enter',
      windowsVirtualKeyCode: 13,
      ...(type === 'keyDown' ? { text: '\r' } : {}),
    });
  }
}

/** Texts of the message rows of the timeline on screen. */
export const messageTexts = (page) =>
  page.evaluate(`[...document.querySelectorAll('article.message .message__content')].map((node) => node.textContent)`);

/** Whether the connection banner ("Connection lost", "Reconnecting") is shown. */
export const bannerShown = (page) => page.evaluate(`document.querySelector('.connection-banner') !== null`);

/**
 * How many pixels of a screenshot of the element's box are coloured (their channels differ by
 * more than 60 of 255): a colour emoji has many, a glyph-less box or a grey text has none.
 * The screenshot comes from the host's compositor; the page only decodes it.
 */
export async function colouredPixels(page, selector) {
  const box = await page.evaluate(`(() => {
    const node = document.querySelector(${JSON.stringify(selector)});
    node.scrollIntoView({ block: 'center' });
    const r = node.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  })()`);
  if (!box || box.width < 1 || box.height < 1) throw new Error(`${selector} has no box`);
  const shot = await page.send('Page.captureScreenshot', { format: 'png', clip: { ...box, scale: 1 } });
  return page.evaluate(`(async () => {
    const image = new Image();
    image.src = 'data:image/png;base64,${shot.data}';
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let coloured = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.max(data[i], data[i + 1], data[i + 2]) - Math.min(data[i], data[i + 1], data[i + 2]) > 60) coloured += 1;
    }
    return coloured;
  })()`);
}
