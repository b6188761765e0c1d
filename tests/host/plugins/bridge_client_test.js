'use strict';
// The panel's bridge client under Node. Without arguments it talks to a small stand-in of the
// bridge on an ephemeral loopback port and checks what the client sends and how it reads the
// replies. With --port P --input FILE it talks to the application's bridge listening on P:
// status, presets, and one background job on FILE (under /tmp) until it is done.
//   node bridge_client_test.js <path of bridge-client.js> [--port P --input FILE [--host H]]
const assert = require('assert');
const http = require('http');
const path = require('path');

const clientPath = path.resolve(process.argv[2]);
const bridge = require(clientPath);
const options = {};
for (let i = 3; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

// A transport over Node's http module to 127.0.0.1:port. The Host header names the address the
// bridge expects (its own port, unless told otherwise).
function httpTransport(port, hostHeader) {
  return (method, requestPath, bodyText) =>
    new Promise((resolve, reject) => {
      const headers = { host: hostHeader, [bridge.BRIDGE_HEADER]: '1' };
      if (bodyText !== null) {
        headers['content-type'] = 'application/json';
        headers['content-length'] = Buffer.byteLength(bodyText);
      }
      const request = http.request({ host: '127.0.0.1', port, method, path: requestPath, headers }, (reply) => {
        const chunks = [];
        reply.on('data', (chunk) => chunks.push(chunk));
        reply.on('end', () => resolve({ status: reply.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
      });
      request.on('error', reject);
      if (bodyText !== null) request.write(bodyText);
      request.end();
    });
}

// The stand-in: the routes, the guard and a job that is queued, processing, then done.
function startStandIn() {
  const seen = [];
  let polls = 0;
  const server = http.createServer((request, reply) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      seen.push({ method: request.method, url: request.url, headers: request.headers, body });
      const answer = (status, object) => {
        const text = JSON.stringify(object);
        reply.writeHead(status, { 'content-type': 'application/json; charset=utf-8', connection: 'close' });
        reply.end(text);
      };
      if (request.headers[bridge.BRIDGE_HEADER] !== '1') return answer(403, { error: 'forbidden' });
      if (request.method === 'GET' && request.url === '/v1/status')
        return answer(200, { app: 'Zorvika Davurod AI', version: '9.9.9', canProcess: true });
      if (request.method === 'GET' && request.url === '/v1/presets')
        return answer(200, { presets: [{ id: 'auto', name: 'Авто — под каждое фото', builtIn: true }], newPhotos: 'auto' });
      if (request.method === 'POST' && request.url === '/v1/jobs') {
        const job = JSON.parse(body);
        if (job.input.startsWith('/forbidden')) return answer(403, { error: 'path not allowed' });
        polls = 0;
        return answer(200, { id: 'JOB 1' });
      }
      if (request.method === 'GET' && request.url === '/v1/jobs/JOB%201') {
        polls += 1;
        const status = polls === 1 ? 'queued' : polls === 2 ? 'processing' : 'done';
        return answer(200, { status, progress: status === 'done' ? 1 : 0, output: '/tmp/out.tif' });
      }
      if (request.url.startsWith('/v1/jobs/')) return answer(404, { error: 'unknown job' });
      answer(404, { error: 'not found' });
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen })));
}

async function againstStandIn() {
  const { server, seen } = await startStandIn();
  const port = server.address().port;
  const noWait = () => Promise.resolve();
  try {
    for (const send of [httpTransport(port, '127.0.0.1:' + port), bridge.fetchTransport(fetch, 'http://127.0.0.1:' + port)]) {
      seen.length = 0;
      const client = bridge.createBridgeClient({ send, sleep: noWait });
      assert.deepStrictEqual(await client.status(), { app: 'Zorvika Davurod AI', version: '9.9.9', canProcess: true });
      assert.strictEqual((await client.presets()).presets[0].name, 'Авто — под каждое фото');

      const updates = [];
      const state = await client.runJob(
        { input: '/tmp/in.tif', output: '/tmp/out.tif', preset: 'auto', mode: 'background' },
        (update) => updates.push(update.status),
      );
      assert.strictEqual(state.status, 'done');
      assert.deepStrictEqual(updates, ['queued', 'processing', 'done']);
      const submission = seen.find((request) => request.method === 'POST');
      // Only "interactive" is sent as a mode; a background job sends none.
      assert.deepStrictEqual(JSON.parse(submission.body), { input: '/tmp/in.tif', output: '/tmp/out.tif', preset: 'auto' });
      assert.strictEqual(submission.headers['content-type'], 'application/json');
      for (const request of seen) assert.strictEqual(request.headers[bridge.BRIDGE_HEADER], '1');

      await assert.rejects(client.submit({ input: '/forbidden/a.tif', output: '/forbidden/b.tif' }), (error) => {
        assert.ok(error instanceof bridge.BridgeError);
        assert.strictEqual(error.status, 403);
        assert.strictEqual(error.message, 'path not allowed');
        return true;
      });
      await assert.rejects(client.job('missing'), { status: 404, message: 'unknown job' });
    }
    // Nothing listens there any more: the client says the application is not running.
    server.close();
    await new Promise((resolve) => server.on('close', resolve));
    const gone = bridge.createBridgeClient({ send: httpTransport(port, '127.0.0.1:' + port) });
    await assert.rejects(gone.status(), { status: 0 });
  } finally {
    server.close();
  }
  assert.strictEqual(bridge.outputPathFor('/tmp/a b/photo.final.tif'), '/tmp/a b/photo.final-zorvika.tif');
  assert.strictEqual(bridge.BRIDGE_ORIGIN, 'http://127.0.0.1:47463');
}

async function againstBridge(port, input, hostHeader) {
  const client = bridge.createBridgeClient({ send: httpTransport(port, hostHeader), pollInterval: 100, timeout: 240000 });
  const status = await client.status();
  assert.strictEqual(status.app, 'Zorvika Davurod AI');
  assert.strictEqual(typeof status.version, 'string');
  const presets = await client.presets();
  assert.ok(Array.isArray(presets.presets) && presets.presets.length > 0);
  assert.strictEqual(presets.presets[0].id, 'auto');
  const output = bridge.outputPathFor(input);
  const state = await client.runJob({ input, output, preset: 'auto' });
  assert.strictEqual(state.status, 'done', JSON.stringify(state));
  assert.strictEqual(state.progress, 1);
  assert.ok(require('fs').statSync(output).size > 0);
  console.log('bridge client: ' + status.app + ' ' + status.version + ', ' + presets.presets.length + ' presets, job ' + state.status + ', ' + output);
}

const run = options.port
  ? againstBridge(Number(options.port), options.input, options.host || '127.0.0.1:' + options.port)
  : againstStandIn();
run.then(
  () => console.log('bridge client: ok'),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
