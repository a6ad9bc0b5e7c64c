// The translator's page: the files a person gives it, the command line, and
// what the translator and vedump give back (run.js runs them). Nothing
// leaves the page but what the person downloads.
'use strict';

(function () {
  const { loadCodePage, hasCodePage, encode } = ZIRIVEZRUN;
  const MODULES = { zirivez: ZIRIVEZMODULE, vedump: VEDUMPMODULE };
  // The working directory is a start parameter (?workdir=/a/b), \WORK\ when none.
  const WORKDIR = new URLSearchParams(location.search).get('workdir') || ZIRIVEZRUN.WORKDIR;
  const translate = (request) => ZIRIVEZRUN.translate(MODULES, { dir: WORKDIR, ...request });

  // ---- the page ----

  const FILES = []; // {name, text} typed, or {name, bytes} dropped
  let EDITING = null; // the typed file in the editor

  const SAMPLE =
    'PROC hello:\n  LOCAL n%\n  n% = 3\n  WHILE n% > 0\n    PRINT "Hello, world!"\n' +
    '    n% = n% - 1\n  ENDWH\n  GET\nENDP\n';

  const $ = (id) => document.getElementById(id);

  function fileBytes(f) {
    return f.bytes || encode(f.text, f.name);
  }

  // Each file: its name (a name with folders, INC/LIB.INC, puts it in a
  // folder beside the others), what it is, and a way to edit or remove it.
  function showFiles() {
    const list = $('filelist');
    list.textContent = '';
    for (const f of FILES) {
      const li = document.createElement('li');
      const name = document.createElement('input');
      name.value = f.name;
      name.className = f === EDITING ? 'file editing' : 'file';
      name.spellcheck = false;
      name.setAttribute('aria-label', 'file name');
      name.oninput = () => {
        f.name = name.value.trim();
        if (f === EDITING) $('fname').value = f.name;
      };
      const what = document.createElement('button');
      what.className = 'size';
      what.textContent = 'text' in f ? 'edit' : `${f.bytes.length} bytes`;
      what.disabled = !('text' in f);
      what.onclick = () => edit(f);
      const drop = document.createElement('button');
      drop.textContent = 'remove';
      drop.className = 'remove';
      drop.onclick = () => {
        FILES.splice(FILES.indexOf(f), 1);
        if (EDITING === f) edit(FILES.find((g) => 'text' in g) || null);
        showFiles();
      };
      li.append(name, ' ', what, ' ', drop);
      list.append(li);
    }
  }

  function edit(f) {
    EDITING = f;
    $('fname').value = f ? f.name : '';
    $('source').value = f ? f.text : '';
    $('fname').disabled = $('source').disabled = !f;
    showFiles();
  }

  function addFile(f) {
    const old = FILES.findIndex((g) => g.name.toUpperCase() === f.name.toUpperCase());
    if (old >= 0) FILES.splice(old, 1, f);
    else FILES.push(f);
  }

  async function dropFiles(list) {
    for (const file of list)
      addFile({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    showFiles();
  }

  function download(name, bytes) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    a.download = name;
    a.textContent = `${name} (${bytes.length} bytes)`;
    return a;
  }

  function options() {
    return {
      infile: $('infile').value.trim(),
      p: $('optp').checked,
      ipath: $('opti').value.trim(),
      defines: $('optd').value.split('\n').map((d) => d.trim()).filter((d) => d !== ''),
    };
  }

  function showCommand() {
    const o = options();
    const words = ['zirivez', o.infile];
    if (o.p) words.push('-p');
    if (o.ipath) words.push('-i' + o.ipath);
    for (const d of o.defines) words.push('-d' + d);
    $('cmdline').textContent = words.join(' ');
  }

  async function translateNow() {
    $('message').textContent = '';
    let files;
    try {
      files = {};
      for (const f of FILES) files[f.name] = fileBytes(f);
      const o = options();
      // The command line is typed text as well.
      for (const word of [o.infile, o.ipath, ...o.defines]) encode(word, 'the command line');
      files = { files, ...o };
    } catch (e) {
      $('message').textContent = e.message;
      return;
    }
    $('translate').disabled = true;
    try {
      const r = await translate(files);
      $('status').textContent = `exit status ${r.status}`;
      $('status').className = r.status === 0 ? 'ok' : 'failed';
      $('console').textContent = r.console;
      const links = $('downloads');
      links.textContent = '';
      for (const name of Object.keys(r.files).sort()) {
        const li = document.createElement('li');
        li.append(download(name, r.files[name]));
        links.append(li);
      }
      const objects = Object.keys(r.listings);
      const { listingText } = ZIRIVEZRUN;
      $('listing').textContent = objects.map((n) => listingText(r.listings[n].listing)).join('\n');
      $('sourcelisting').textContent =
        objects.map((n) => listingText(r.listings[n].source)).join('\n');
    } catch (e) {
      $('message').textContent = 'The translator stopped: ' + e;
    } finally {
      $('translate').disabled = false;
    }
  }

  async function start() {
    await loadCodePage(MODULES);
    $('workdir').textContent = 'C:' + (WORKDIR.toUpperCase().replace(/\//g, '\\') + '\\');
    addFile({ name: 'HELLO.VEL', text: SAMPLE });
    edit(FILES[0]);
    $('fname').oninput = () => {
      if (EDITING) EDITING.name = $('fname').value.trim();
      showFiles();
    };
    $('source').oninput = () => {
      if (!EDITING) return;
      EDITING.text = $('source').value;
      try {
        encode(EDITING.text, EDITING.name);
        $('message').textContent = '';
      } catch (e) {
        $('message').textContent = e.message;
      }
    };
    $('newfile').onclick = () => {
      const f = { name: `FILE${FILES.length + 1}.INC`, text: '' };
      addFile(f);
      edit(f);
    };
    $('pick').onchange = () => dropFiles($('pick').files);
    const zone = $('drop');
    zone.ondragover = (e) => {
      e.preventDefault();
      zone.classList.add('over');
    };
    zone.ondragleave = () => zone.classList.remove('over');
    zone.ondrop = (e) => {
      e.preventDefault();
      zone.classList.remove('over');
      dropFiles(e.dataTransfer.files);
    };
    for (const id of ['infile', 'optp', 'opti', 'optd']) $(id).oninput = showCommand;
    $('optp').onchange = showCommand;
    showCommand();
    $('translate').onclick = translateNow;
    $('translate').disabled = false;
    document.body.dataset.ready = 'yes';
  }

  // What the page's tests call: the same runs the button makes.
  window.ZIRIVEZPAGE = {
    translate,
    translateArgs: (request) => ZIRIVEZRUN.translateArgs(MODULES, request),
    encode: (t) => (hasCodePage() ? encode(t, 'text') : null),
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
