// Starts the VEL language server, zirivez-ls, for the VEL documents of the
// window and hands it the include path and defines of the settings.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const SECTION = 'zirivez';
let client;

// The translator's -i and -d as the server takes them at start-up; later
// changes of the section reach it as workspace/didChangeConfiguration.
function translatorSettings() {
  const c = vscode.workspace.getConfiguration(SECTION);
  return { includePath: c.get('includePath', ''), defines: c.get('defines', []) };
}

function serverCommand() {
  return vscode.workspace.getConfiguration(SECTION).get('server.path') || 'zirivez-ls';
}

// The build task "zirivez: check": zirivez-ls --check on the current file with
// the settings' -i and -d, its lines read by the problem matcher $zirivez.
const TASKTYPE = 'zirivez';
function checkTask(scope) {
  const { includePath, defines } = translatorSettings();
  const args = ['--check'];
  if (includePath) args.push('-i' + includePath);
  for (const d of defines) args.push('-d' + d);
  args.push('${file}');
  const task = new vscode.Task(
    { type: TASKTYPE, task: 'check' },
    scope || vscode.TaskScope.Workspace,
    'check',
    TASKTYPE,
    new vscode.ProcessExecution(serverCommand(), args),
    ['$zirivez'],
  );
  task.group = vscode.TaskGroup.Build;
  task.detail = 'zirivez-ls --check on the current file';
  return task;
}

async function activate(context) {
  const command = serverCommand();
  context.subscriptions.push(
    vscode.tasks.registerTaskProvider(TASKTYPE, {
      provideTasks: () => [checkTask()],
      resolveTask: (task) => (task.definition.task === 'check' ? checkTask(task.scope) : undefined),
    }),
  );
  client = new LanguageClient(
    'zirivez-ls',
    'VEL (zirivez-ls)',
    { command, args: [] },
    {
      documentSelector: [
        { scheme: 'file', language: 'vel' },
        { scheme: 'untitled', language: 'vel' },
      ],
      initializationOptions: translatorSettings(),
      synchronize: { configurationSection: SECTION },
    },
  );
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((e) => {
      if (e.affectsConfiguration(`${SECTION}.server.path`))
        vscode.window.showInformationMessage('VEL: reload the window to start the new zirivez-ls.');
    }),
  );
  await client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
