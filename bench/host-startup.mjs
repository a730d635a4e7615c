// Start-up time: from starting the host process to the root view's first render (the mark
// "mirvest:first-render" the interface sets), median over repeated cold starts.
import { connectPage, firstRenderAt, startHost } from './support/host.mjs';

const runs = Number(process.argv[2] ?? 10);
const times = [];
for (let i = 0; i < runs; i += 1) {
  const host = await startHost();
  try {
    const page = await connectPage(host.port);
    const renderedAt = await firstRenderAt(page);
    page.close();
    times.push(renderedAt - host.startedAt);
  } finally {
    await host.stop();
  }
}
times.sort((a, b) => a - b);
const median = times.length % 2 ? times[(times.length - 1) / 2] : (times[times.length / 2 - 1] + times[times.length / 2]) / 2;
console.log(`host start → first render over ${runs} runs (ms): ${times.map((t) => t.toFixed(0)).join(' ')}`);
console.log(`median ${median.toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms`);
