import { lazy, Suspense, type ComponentProps, type ComponentType, type ReactNode } from 'react';
import { LoadFailure } from './LoadFailure';

export type OnDemandComponent<P extends object> = ComponentType<P> & {
  /** Starts fetching the code (on hover or focus of what opens it), so a click does not wait. */
  preload: () => void;
};

/**
 * A view whose code is a chunk of its own, fetched the first time it renders (or is preloaded).
 * The fallback holds the view's place while the chunk arrives, so nothing around it moves.
 */
export function onDemand<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode = null,
): OnDemandComponent<P> {
  let loading: Promise<ComponentType<P>> | null = null;
  const fetchOnce = () => {
    loading ??= load().catch((error: unknown) => {
      loading = null;
      throw error;
    });
    return loading;
  };
  const View = lazy(() => fetchOnce().then((component) => ({ default: component })));
  function OnDemandView(props: P) {
    return (
      <LoadFailure>
        <Suspense fallback={fallback}>
          <View {...(props as ComponentProps<typeof View>)} />
        </Suspense>
      </LoadFailure>
    );
  }
  // A failed preload is left to the render, which fetches again and fails loudly.
  const preload = () => void fetchOnce().catch(() => undefined);
  return Object.assign(OnDemandView, { preload });
}
