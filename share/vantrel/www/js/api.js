// Calls to the local app. Every failure becomes an ApiError whose message is what the server said.

export class ApiError extends Error {}

async function call(method, url, body) {
  let response;
  try {
    response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (error) {
    throw new ApiError(`The local app did not answer (${error.message}). Is vantrel-app still running?`);
  }
  const text = await response.text();
  if (!response.ok) throw new ApiError(`${response.status} ${response.statusText}: ${text}`);
  try {
    return JSON.parse(text);
  } catch {
    throw new ApiError(`The app answered something that is not JSON: ${text.slice(0, 200)}`);
  }
}

export const isBundle = (doc) => doc !== null && typeof doc === 'object' && 'verification' in doc && 'answer' in doc;
export const isErrorBundle = (doc) => isBundle(doc) && doc.status === 'error';

export const catalog = () => call('GET', '/api/catalog');
export const identify = (input) => call('POST', '/api/identify', { input });
export const solve = (request) => call('POST', '/api/solve', request);

// A workbench operation; the answer is a document or a bundle, told apart by content.
export const workbench = (topic, input = '', payload = '') =>
  call('POST', '/api/workbench', { domain: 'workbench', topic, input, payload });

// A workbench operation that answers a document: an error bundle is thrown as its message.
export async function workbenchDocument(topic, input = '', payload = '') {
  const answer = await workbench(topic, input, payload);
  if (isErrorBundle(answer)) throw new ApiError(answer.answer.text);
  return answer;
}
