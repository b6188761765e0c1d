'use strict';
// The panel inside Photoshop: the active document is saved as a TIFF in the plug-in's temporary
// folder, handed to the application through the bridge, and the retouched result is opened.
const { app, core } = require('photoshop');
const { storage } = require('uxp');
const { createBridgeClient, fetchTransport, outputPathFor } = require('./bridge-client.js');

const client = createBridgeClient({ send: fetchTransport(fetch) });
const statusLine = document.getElementById('status');

function show(text) {
  statusLine.textContent = text;
}

async function loadPresets() {
  const menu = document.getElementById('presets');
  try {
    const reply = await client.presets();
    menu.innerHTML = '';
    for (const preset of reply.presets) {
      const item = document.createElement('sp-menu-item');
      item.setAttribute('value', preset.id);
      item.textContent = preset.name;
      if (preset.id === reply.newPhotos) item.setAttribute('selected', '');
      menu.appendChild(item);
    }
    const state = await client.status();
    show(state.canProcess ? state.app + ' ' + state.version : 'Zorvika Davurod AI запускается…');
  } catch (error) {
    show('Запустите Zorvika Davurod AI (' + error.message + ')');
  }
}

// Saves the active document as a TIFF in the temporary folder; resolves to its path.
async function exportActiveDocument() {
  const document = app.activeDocument;
  if (!document) throw new Error('нет открытого документа');
  const folder = await storage.localFileSystem.getTemporaryFolder();
  const file = await folder.createFile('zorvika-' + Date.now() + '.tif', { overwrite: true });
  await core.executeAsModal(() => document.saveAs.tiff(file, {}, true), { commandName: 'Zorvika Davurod AI' });
  return file.nativePath;
}

async function openResult(path) {
  const entry = await storage.localFileSystem.getEntryWithUrl('file:' + path);
  await core.executeAsModal(() => app.open(entry), { commandName: 'Zorvika Davurod AI' });
}

async function run(mode) {
  try {
    const input = await exportActiveDocument();
    const output = mode === 'interactive' ? input : outputPathFor(input);
    const preset = document.getElementById('preset').value || 'auto';
    show('Отправлено в Zorvika Davurod AI…');
    const state = await client.runJob({ input, output, preset, mode }, (update) => {
      if (update.status === 'editing') show('Фото открыто в редакторе Zorvika Davurod AI');
      if (update.status === 'processing') show('Ретушь…');
    });
    if (state.status !== 'done') {
      show(state.message || state.status);
      return;
    }
    await openResult(state.output);
    show('Готово');
  } catch (error) {
    show(error.message);
  }
}

document.getElementById('retouch').addEventListener('click', () => run('background'));
document.getElementById('edit').addEventListener('click', () => run('interactive'));
loadPresets();
