'use strict';
// The application's local bridge as the panel speaks it: one JSON request per connection to
// 127.0.0.1:47463, every request carrying the header "x-zorvika-bridge: 1". Nothing here
// touches Photoshop: the requests go through a transport handed in, so the same code runs in
// the panel (fetch) and under Node.

const BRIDGE_PORT = 47463;
const BRIDGE_ORIGIN = 'http://127.0.0.1:' + BRIDGE_PORT;
const BRIDGE_HEADER = 'x-zorvika-bridge';
const FINISHED = ['done', 'failed', 'cancelled'];

// A reply that is not 200, or not the JSON the bridge writes. `status` is the HTTP status (0
// when the bridge could not be reached); the message is the bridge's own "error" text.
class BridgeError extends Error {
  constructor(status, message) {
    super(message);
    this.name = 'BridgeError';
    this.status = status;
  }
}

// A transport over a fetch function (the panel's global fetch). It resolves to the reply's
// status and body text, and rejects only when nothing could be exchanged.
function fetchTransport(fetchFunction, origin) {
  const base = origin || BRIDGE_ORIGIN;
  return async function send(method, path, bodyText) {
    const headers = { [BRIDGE_HEADER]: '1' };
    if (bodyText !== null) headers['content-type'] = 'application/json';
    const reply = await fetchFunction(base + path, {
      method,
      headers,
      body: bodyText === null ? undefined : bodyText,
      cache: 'no-store',
    });
    return { status: reply.status, text: await reply.text() };
  };
}

function defaultSleep(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

// options: send (a transport), sleep (a delay, for tests), pollInterval and timeout in
// milliseconds for waiting on a job.
function createBridgeClient(options) {
  const send = options.send;
  const sleep = options.sleep || defaultSleep;
  const pollInterval = options.pollInterval || 500;
  const timeout = options.timeout || 30 * 60 * 1000;

  async function call(method, path, body) {
    let reply;
    try {
      reply = await send(method, path, body === undefined ? null : JSON.stringify(body));
    } catch (error) {
      throw new BridgeError(0, 'Zorvika Davurod AI is not running');
    }
    let json;
    try {
      json = JSON.parse(reply.text);
    } catch (error) {
      throw new BridgeError(reply.status, 'bad reply');
    }
    if (reply.status !== 200) {
      const message = json && typeof json.error === 'string' ? json.error : 'error ' + reply.status;
      throw new BridgeError(reply.status, message);
    }
    if (json === null || typeof json !== 'object') throw new BridgeError(reply.status, 'bad reply');
    return json;
  }

  // { app, version, canProcess }
  function status() {
    return call('GET', '/v1/status');
  }

  // { presets: [{ id, name, builtIn }], newPhotos }
  function presets() {
    return call('GET', '/v1/presets');
  }

  // request: { input, output, preset?, mode? ("interactive" hands the photo to the editor) }.
  // Resolves to the new job's identifier.
  async function submit(request) {
    const body = { input: request.input, output: request.output };
    if (typeof request.preset === 'string') body.preset = request.preset;
    if (request.mode === 'interactive') body.mode = 'interactive';
    const reply = await call('POST', '/v1/jobs', body);
    if (typeof reply.id !== 'string') throw new BridgeError(200, 'bad reply');
    return reply.id;
  }

  // { status, progress, output, message? }
  function job(id) {
    return call('GET', '/v1/jobs/' + encodeURIComponent(id));
  }

  // Polls until the job is done, failed or cancelled; onUpdate sees every state read.
  async function waitForJob(id, onUpdate) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const state = await job(id);
      if (onUpdate) onUpdate(state);
      if (FINISHED.includes(state.status)) return state;
      if (Date.now() >= deadline) throw new BridgeError(0, 'the job did not finish in time');
      await sleep(pollInterval);
    }
  }

  async function runJob(request, onUpdate) {
    return waitForJob(await submit(request), onUpdate);
  }

  return { status, presets, submit, job, waitForJob, runJob };
}

// The output a background job writes for an input: a TIFF beside it. The bridge only writes
// into the input's own folder.
function outputPathFor(inputPath) {
  const slash = inputPath.lastIndexOf('/');
  const folder = inputPath.slice(0, slash + 1);
  const name = inputPath.slice(slash + 1);
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return folder + stem + '-zorvika.tif';
}

module.exports = {
  BRIDGE_PORT,
  BRIDGE_ORIGIN,
  BRIDGE_HEADER,
  BridgeError,
  fetchTransport,
  createBridgeClient,
  outputPathFor,
};
