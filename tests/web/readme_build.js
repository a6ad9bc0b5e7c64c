// Builds the page as README tells a user to: every `make` command of its
// section on the web page, run as written in the source tree.
//   node readme_build.js SOURCE_DIR
'use strict';

const { spawnSync } = require('child_process');
const cases = require('./cases.js');

const root = process.argv[2];
const commands = cases.readmeSnippet(root).filter((l) => l.startsWith('make '));
cases.need("README's commands for the web page", commands.length > 0, 'README.md');
for (const command of commands) {
  console.log(command);
  const r = spawnSync('sh', ['-c', command], { cwd: root, stdio: 'inherit' });
  if (r.status !== 0) process.exit(1);
}
